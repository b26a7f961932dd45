#include "MergeRun.h"

#include "LibraryLine.h"
#include "LibraryLock.h"
#include "WorkingFile.h"
#include "kestrin32/Cp1252.h"
#include "kestrin32/EngineError.h"

#include <limits>
#include <new>
#include <optional>

namespace kestrin {
namespace {

constexpr std::string_view kUnresolved = "ERROR";

// text.find('@', from) as a plain loop: the "@" of an add line are a few
// characters apart, nearer than a library call pays off.
std::size_t NextAt(std::string_view text, std::size_t from) noexcept {
    for (std::size_t i = from; i < text.size(); ++i)
        if (text[i] == '@')
            return i;
    return std::string_view::npos;
}

} // namespace

// On while a run works, off when it ends, errors included.
class BusyCursor {
  public:
    explicit BusyCursor(RunServices& services) : services_(services) {}
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    ~BusyCursor() {
        if (on_)
            services_.SetBusyCursor(false);
    }
    void On() {
        services_.SetBusyCursor(true);
        on_ = true;
    }

  private:
    RunServices& services_;
    bool on_ = false;
};

void MergeRun::Run(const std::string& libraryPath, const std::string& addPath, int symbolType,
                   const RunOptions& options) {
    if (libraryPath.empty() || addPath.empty())
        return;
    observer_ = options.observer;
    try {
        Merge(libraryPath, addPath, symbolType, options);
    } catch (const std::bad_alloc&) {
        // Everything the run made is gone by now; the library is untouched.
        throw OutOfMemoryError();
    }
}

void MergeRun::ReadAddFile(const std::string& addPath, const RunOptions& options,
                           fs::FileIdentity& identity, BusyCursor& busy) {
    fs::Env& env = *options.env;
    AboutFile(addPath, [&] {
        LineReader addFile = options.addFromStandardInput ? LineReader(env, fs::Duplicate(env, 0))
                                                          : LineReader(env, addPath);
        busy.On();
        AddLines.Clear();
        while (!addFile.AtEnd())
            AddLines.Append(addFile.ReadLine());
        identity = addFile.Identity();
        addFile.Close();
    });
}

void MergeRun::CopyAll(int symbolType, LineReader& library, LineWriter& writer) {
    while (!library.AtEnd()) {
        const std::int32_t start = CopyToMarker(symbolType, library, writer);
        InsertAddLines(AddLines, start, writer);
    }
}

namespace {

Destination LibraryDestination(const LibraryLock& lock, const std::string& backupSuffix) {
    return {.kind = Destination::Kind::Library,
            .path = lock.Path(),
            .old = lock.Descriptor(),
            .status = lock.Status(),
            .backupSuffix = backupSuffix};
}

// The result goes to the file at path; the library is only read then, unless
// that file is the library itself. old receives the file there now.
Destination OutputDestination(fs::Env& env, const std::string& path, const LibraryLock& lock,
                              const std::string& backupSuffix, fs::FileDescriptor& old) {
    if (!fs::IdentityOfName(env, path).known) {
        const std::string prefix = fs::DirectoryPrefix(path);
        return {.kind = Destination::Kind::OtherFile,
                .path = fs::ResolvePath(env, prefix.empty() ? "." : prefix) + "/" +
                        path.substr(prefix.size()),
                .backupSuffix = backupSuffix};
    }
    const std::string resolved = fs::ResolvePath(env, path);
    old = fs::OpenRegularForReading(env, resolved);
    const struct stat status = fs::StatOf(env, old.Get());
    if (status.st_dev == lock.Status().st_dev && status.st_ino == lock.Status().st_ino)
        return LibraryDestination(lock, backupSuffix);
    return {.kind = Destination::Kind::OtherFile,
            .path = resolved,
            .old = old.Get(),
            .status = status,
            .backupSuffix = backupSuffix};
}

// Where a run's result goes: the library, or the output file (when that is
// not the library itself). old receives an output file there now.
Destination DestinationOf(fs::Env& env, const LibraryLock& lock, const RunOptions& options,
                          fs::FileDescriptor& old) {
    if (options.outputPath.empty())
        return LibraryDestination(lock, options.backupSuffix);
    return AboutFile(options.outputPath, [&] {
        return OutputDestination(env, options.outputPath, lock, options.backupSuffix, old);
    });
}

// About what a run writes, to size its buffer: the library, and each add
// line as an entry line with the longest code.
std::size_t ExpectedSize(const LibraryLock& lock, const StringList& lines) {
    constexpr std::size_t kEntryLineFrame = sizeof("  DIALOG,-2147483648,\r\n") - 1;
    auto size = static_cast<std::size_t>(lock.Status().st_size);
    for (std::size_t i = 0; i < lines.Count(); ++i)
        size += lines.At(i).size() + kEntryLineFrame;
    return size;
}

// What the passes write into: the working file of a destination, which then
// takes its place, or without one (a dry run) nothing at all.
class Sink {
  public:
    Sink(fs::Env& env, const std::optional<Destination>& destination, std::size_t expectedSize) {
        if (destination)
            working_.emplace(env, *destination, expectedSize);
        else
            nowhere_.emplace(env, LineWriter::kNowhere,
                             LineWriter::Options{.bufferSize = 64 << 10});
    }
    LineWriter& Writer() noexcept { return working_ ? working_->Writer() : *nowhere_; }
    void PutInPlace(const Destination& destination, const fs::FileIdentity& keep) {
        working_->Replace(destination, keep);
    }

  private:
    std::optional<WorkingFile> working_;
    std::optional<LineWriter> nowhere_;
};

} // namespace

void MergeRun::Merge(const std::string& libraryPath, const std::string& addPath, int symbolType,
                     const RunOptions& options) {
    fs::Env& env = *options.env;
    fs::FileIdentity addIdentity;
    BusyCursor busy(services_); // on once the add file is open
    requestedFor_ = nullptr;
    ReadAddFile(addPath, options, addIdentity, busy);
    AskForKeysOf(AddLines);

    const LibraryLock lock = AboutFile(libraryPath, [&] {
        return LibraryLock(env, libraryPath,
                           [this] { services_.Notice(RunNotice::WaitingForOtherRun); });
    });
    LineReader library = AboutFile(
        libraryPath, [&] { return LineReader(env, fs::Duplicate(env, lock.Descriptor())); });

    // A dry run has no destination; it goes the same way into nothing.
    fs::FileDescriptor oldOutput;
    const std::optional<Destination> destination =
        options.dryRun ? std::nullopt : std::optional(DestinationOf(env, lock, options, oldOutput));
    const bool toLibrary = destination && destination->kind == Destination::Kind::Library;
    const std::string& destinationName =
        options.outputPath.empty() ? libraryPath : options.outputPath;
    Sink sink = AboutFile(toLibrary ? std::string(WorkingFile::kName) : destinationName,
                          [&] { return Sink(env, destination, ExpectedSize(lock, AddLines)); });

    AboutFile(libraryPath, [&] {
        CopyAll(symbolType, library, sink.Writer());
        library.Close();
    });
    if (observer_)
        observer_->Finished(library.LineEndsDiffer(), library.CutAtCtrlZ());
    if (!destination)
        return;
    AboutFile(destinationName, [&] { sink.PutInPlace(*destination, addIdentity); });
    if (toLibrary && lock.Status().st_nlink > 1)
        services_.Notice(RunNotice::OtherNamesKeepOldContent);
}

std::int32_t MergeRun::CopyToMarker(int symbolType, LineReader& reader, LineWriter& writer) {
    EntryKeys.Clear();
    EntryCodes.Clear();
    pending_.clear();
    pendingEnds_.clear();
    while (!reader.AtEnd()) {
        const std::string_view line = reader.ReadLine();
        writer.WriteLine(line);
        if (observer_)
            observer_->Kept(line);
        if (!IsSymbolTypeLine(line) || SymbolTypeOf(line) != symbolType)
            continue;

        // Inside the block only entry lines and its terminator mean anything.
        while (!reader.AtEnd()) {
            const std::string_view inner = reader.ReadLine();
            if (IsBlockTerminator(inner)) {
                writer.WriteLine(inner);
                if (observer_)
                    observer_->Kept(inner);
                break;
            }
            if (IsEntryLine(inner)) {
                const std::string_view name = NameField(inner);
                if (IsMarkerName(name)) {
                    if (observer_)
                        observer_->Removed(inner);
                    SettleEntries();
                    return MarkerCode(inner);
                }
                Record(name, CodeField(inner));
            }
            writer.WriteLine(inner);
            if (observer_)
                observer_->Kept(inner);
        }
    }
    SettleEntries();
    return 0;
}

void MergeRun::InsertAddLines(const StringList& lines, std::int32_t startCode, LineWriter& writer) {
    if (startCode <= 0)
        return;
    writer_ = &writer;
    if (&lines == requestedFor_) {
        keyRequests_ = requests_.data();
    } else {
        lineKeys_.assign(1, 0);
        CollectKeys(lines, 0, lines.Count());
        FindKeys();
    }
    // The lines go in groups, and while one group is made, the memory is
    // asked for the codes of the next two: a kept code is one fetch, a code
    // of the full table two (where it ends, its characters), one step each.
    constexpr std::size_t kLinesTogether = 16;
    const std::size_t count = lines.Count();
    const auto keysOf = [&](std::size_t group) {
        return std::pair(lineKeys_[std::min(group * kLinesTogether, count)],
                         lineKeys_[std::min((group + 1) * kLinesTogether, count)]);
    };
    std::size_t key = 0;
    for (std::size_t group = 0, first = 0; first < count; ++group, first += kLinesTogether) {
        const std::size_t last = std::min(first + kLinesTogether, count);
        PrefetchCodes(keysOf(group + 2), keysOf(group + 1));
        for (std::size_t i = first; i < last; ++i) {
            const std::string_view line = lines.At(i);
            if (line.empty())
                continue;
            const auto code = static_cast<std::int64_t>(startCode) + static_cast<std::int64_t>(i);
            if (code > std::numeric_limits<std::int32_t>::max())
                throw ConversionError(std::to_string(code));
            // Expand first: it may show messages, and newLine_ is reused.
            Assemble(line, key, expanded_);
            MakeEntryLine(code, expanded_, newLine_);
            writer.WriteLine(newLine_);
            if (observer_)
                observer_->Added(newLine_);
        }
    }
}

void MergeRun::RecordEntry(std::string_view line) {
    LiftRestriction();
    Record(NameField(line), CodeField(line));
    SettleEntries();
}

void MergeRun::Record(std::string_view name, std::string_view code) {
    pending_.append(name);
    pendingEnds_.push_back(pending_.size());
    pending_.append(code);
    pendingEnds_.push_back(pending_.size());
    if (pendingEnds_.size() == 2 * kEntriesTogether)
        SettleEntries();
}

void MergeRun::SettleEntries() {
    if (pendingEnds_.empty())
        return;
    const std::string_view pending(pending_);
    pendingNames_.clear();
    pendingCodes_.clear();
    for (std::size_t k = 0, begin = 0; k < pendingEnds_.size(); k += 2) {
        pendingNames_.push_back(pending.substr(begin, pendingEnds_[k] - begin));
        pendingCodes_.push_back(
            pending.substr(pendingEnds_[k], pendingEnds_[k + 1] - pendingEnds_[k]));
        begin = pendingEnds_[k + 1];
    }
    EntryKeys.AppendAll(pendingNames_, pendingCodes_, kept_);
    if (!EntryKeys.Restricted()) // else the table keeps the codes it was asked for
        for (std::size_t i = 0; i < pendingCodes_.size(); ++i)
            EntryCodes.Append(pendingCodes_[i]);
    pending_.clear();
    pendingEnds_.clear();
}

void MergeRun::AskForKeysOf(const StringList& lines) {
    // A few lines' keys at a time: the keys of a large add file are never
    // all held at once (every key has two "@", so half the text bounds them).
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < lines.Count(); ++i)
        bytes += lines.At(i).size();
    EntryKeys.BeginAsking(bytes / 2);
    constexpr std::size_t kLinesTogether = 256;
    lineKeys_.assign(1, 0);
    for (std::size_t first = 0; first < lines.Count(); first += kLinesTogether) {
        CollectKeys(lines, first, std::min(first + kLinesTogether, lines.Count()));
        EntryKeys.AskFor(std::span(keys_.data(), keys_.size()));
    }
    keys_.clear();
    EntryKeys.EndAsking(requests_);
    EntryCodes.Clear();
    requestedFor_ = &lines;
}

void MergeRun::LiftRestriction() {
    if (!EntryKeys.Restricted())
        return;
    EntryKeys.AskForAll();
    EntryCodes.Clear();
    requestedFor_ = nullptr;
}

std::string MergeRun::ExpandReferences(std::string_view text) {
    keys_.clear();
    CollectKeys(text);
    writer_ = nullptr;
    FindKeys();
    std::size_t key = 0;
    std::string result;
    Assemble(text, key, result);
    return result;
}

void MergeRun::CollectKeys(const StringList& lines, std::size_t first, std::size_t last) {
    const std::size_t before = lineKeys_.back(); // the keys of the lines before first
    keys_.clear();
    for (std::size_t i = first; i < last; ++i) {
        CollectKeys(lines.At(i));
        lineKeys_.push_back(before + keys_.size());
    }
}

void MergeRun::CollectKeys(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = NextAt(text, i);
        if (at == std::string_view::npos)
            break;
        // An "@" that is never closed takes the rest of the line as its key.
        const std::size_t close = std::min(NextAt(text, at + 1), text.size());
        keys_.push_back(text.substr(at + 1, close - at - 1));
        i = close + 1;
    }
}

void MergeRun::FindKeys() {
    const std::span keys(keys_.data(), keys_.size());
    if (EntryKeys.Restricted()) {
        EntryKeys.RequestsOf(keys, otherRequests_);
        keyRequests_ = otherRequests_.data();
    } else {
        EntryKeys.FindAll(keys, positions_);
    }
}

void MergeRun::PrefetchCodes(KeyRange far, KeyRange near) const {
    if (EntryKeys.Restricted()) {
        for (std::size_t k = far.first; k < far.second; ++k)
            EntryKeys.PrefetchCode(keyRequests_[k]);
        return;
    }
    for (std::size_t k = far.first; k < far.second; ++k)
        if (positions_[k])
            EntryCodes.Prefetch(*positions_[k]);
    for (std::size_t k = near.first; k < near.second; ++k)
        if (positions_[k])
            EntryCodes.PrefetchText(*positions_[k]);
}

std::optional<std::string_view> MergeRun::CodeOf(std::size_t key) const {
    if (EntryKeys.Restricted())
        return EntryKeys.CodeOf(keyRequests_[key]);
    if (positions_[key])
        return EntryCodes.At(*positions_[key]);
    return std::nullopt;
}

void MergeRun::Assemble(std::string_view text, std::size_t& key, std::string& result) {
    result.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = NextAt(text, i);
        if (at == std::string_view::npos)
            break;
        result.append(text.substr(i, at - i));
        // As CollectKeys cut it.
        const std::size_t close = std::min(NextAt(text, at + 1), text.size());
        if (const auto code = CodeOf(key)) {
            result.append(*code);
        } else {
            // A write that failed before this line ends the run before its message.
            if (writer_)
                writer_->WaitForWrites();
            services_.ShowMessage("Fehler : Codenummer " +
                                  Cp1252ToUtf8(text.substr(at + 1, close - at - 1)) +
                                  " nicht vorhanden!");
            result.append(kUnresolved);
        }
        i = close + 1;
        ++key;
    }
    if (i < text.size())
        result.append(text.substr(i));
}

} // namespace kestrin
