#include "MergeRun.h"

#include "AddLineReferences.h"
#include "LibraryLock.h"
#include "LibraryPasses.h"
#include "TextEncodingGuess.h"
#include "WorkingFile.h"
#include "kestrin32/EngineError.h"

#include <new>
#include <optional>

namespace kestrin {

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
        addLines_.Clear();
        addFileNotices_.clear();
        TextEncodingGuess guess; // while each line is at hand
        try {
            while (!addFile.AtEnd()) {
                const std::string_view line = addFile.ReadLine();
                addLines_.Append(line);
                guess.AddLine(line);
            }
        } catch (const std::bad_alloc&) {
            // An endless add file (/dev/zero): it is the cause, and what it
            // filled is given back rather than held until the next run.
            addLines_.Clear();
            throw OutOfMemoryError();
        } catch (const TooLargeError&) {
            addLines_.Clear(); // likewise: up to 4 GiB held for nothing
            throw;
        }
        addFileNotices_ = guess.Notices();
        identity = addFile.Identity();
        addFile.Close();
    });
}

void MergeRun::RunPasses(int symbolType, LineReader& library, LineWriter& writer) {
    for (const RunNotice notice : addFileNotices_)
        services_.Notice(notice);
    if (!LibraryPasses(symbolType, addLines_, entryKeys_, services_, observer_)
             .RunAll(library, writer)) {
        services_.Notice(RunNotice::NothingInserted);
        if (library.LineFeedsOnly())
            services_.Notice(RunNotice::LibraryLineFeedsOnly);
    }
}

void MergeRun::CopyToStandardOutput(int symbolType, LineReader& library,
                                    const std::string& libraryPath, const RunOptions& options) {
    fs::Env& env = *options.env;
    // The library is only read. A dry run writes nothing here either.
    fs::FileDescriptor out;
    if (!options.dryRun)
        out = AboutFile(options.outputPath, [&] {
            fs::FileDescriptor stream = fs::Duplicate(env, 1);
            // As cat refuses: appended to, the library would grow while it is read.
            if (fs::IdentityOf(env, stream.Get()) == library.Identity())
                throw EngineError("Die Ausgabe ist die Bibliothek selbst");
            return stream;
        });
    LineWriter writer(env, out.IsOpen() ? out.Get() : LineWriter::kNowhere,
                      {.bufferSize = 64 << 10, .name = options.outputPath});
    AboutFile(libraryPath, [&] {
        RunPasses(symbolType, library, writer);
        library.Close();
    });
    if (observer_)
        observer_->Finished(library.LineEndsDiffer(), library.CutAtCtrlZ());
    // What a full or closed output lost is an error.
    AboutFile(options.outputPath, [&] {
        writer.Flush();
        out.Close();
    });
}

namespace {

Destination LibraryDestination(fs::Env& env, const LibraryLock& lock,
                               const std::string& backupSuffix) {
    return {.kind = Destination::Kind::Library,
            .path = lock.Path(),
            .old = fs::Duplicate(env, lock.Descriptor()),
            .status = lock.Status(),
            .backupSuffix = backupSuffix};
}

// The result goes to the file at path; the library is only read then, unless
// path is the library's own.
Destination OutputDestination(fs::Env& env, const std::string& path, const LibraryLock& lock,
                              const std::string& backupSuffix) {
    if (!fs::IdentityOfName(env, path).known) {
        const std::string prefix = fs::DirectoryPrefix(path);
        return {.kind = Destination::Kind::OtherFile,
                .path = fs::ResolvePath(env, prefix.empty() ? "." : prefix) + "/" +
                        path.substr(prefix.size()),
                .old = {},
                .status = {},
                .backupSuffix = backupSuffix};
    }
    // The library's own path, links resolved; another name of the same file
    // (a hard link) is where the user wants the result.
    const std::string resolved = fs::ResolvePath(env, path);
    if (resolved == lock.Path())
        return LibraryDestination(env, lock, backupSuffix);
    fs::FileDescriptor old = fs::OpenRegularForReading(env, resolved);
    const fs::FileStatus status = fs::StatOf(env, old.Get());
    return {.kind = Destination::Kind::OtherFile,
            .path = resolved,
            .old = std::move(old),
            .status = status,
            .backupSuffix = backupSuffix};
}

// Where a run's result goes: the library, or the output file (when that is
// not the library itself).
Destination DestinationOf(fs::Env& env, const LibraryLock& lock, const RunOptions& options) {
    if (options.outputPath.empty())
        return LibraryDestination(env, lock, options.backupSuffix);
    return AboutFile(options.outputPath, [&] {
        return OutputDestination(env, options.outputPath, lock, options.backupSuffix);
    });
}

// About what a run writes, to size its buffer: the library, and each add
// line as an entry line with the longest code.
std::size_t ExpectedSize(const LibraryLock& lock, const StringList& lines) {
    constexpr std::size_t kEntryLineFrame = sizeof("  DIALOG,-2147483648,\r\n") - 1;
    auto size = static_cast<std::size_t>(lock.Status().size);
    for (std::size_t i = 0; i < lines.Count(); ++i)
        size += lines.At(i).size() + kEntryLineFrame;
    return size;
}

// What the passes write into: the working file of a destination, which then
// takes its place, or without one (a dry run) nothing at all.
class Sink {
  public:
    // destination: none for a dry run.
    Sink(fs::Env& env, const Destination* destination, std::size_t expectedSize) {
        if (destination != nullptr)
            working_.emplace(env, *destination, expectedSize);
        else
            nowhere_.emplace(env, LineWriter::kNowhere,
                             LineWriter::Options{.bufferSize = 64 << 10});
    }
    LineWriter& Writer() noexcept { return working_ ? working_->Writer() : *nowhere_; }
    void PutInPlace(const Destination& destination, const fs::FileIdentity& keep) {
        working_->Replace(destination, keep);
    }
    bool ContentKept() const noexcept { return working_ && working_->ContentKept(); }
    WorkingFile::Carried CarriedOver() const noexcept {
        return working_ ? working_->CarriedOver() : WorkingFile::Carried{};
    }

  private:
    std::optional<WorkingFile> working_;
    std::optional<LineWriter> nowhere_;
};

// What the new file did not get of the old one's owner and group, if anything.
std::optional<RunNotice> OwnerNotice(const fs::OwnerKept& kept) {
    if (kept.owner && kept.group)
        return std::nullopt;
    if (kept.owner)
        return RunNotice::GroupNotKept;
    return kept.group ? RunNotice::OwnerNotKept : RunNotice::OwnerAndGroupNotKept;
}

} // namespace

void MergeRun::Merge(const std::string& libraryPath, const std::string& addPath, int symbolType,
                     const RunOptions& options) {
    fs::Env& env = *options.env;
    fs::FileIdentity addIdentity;
    BusyCursor busy(services_); // on once the add file is open
    ReadAddFile(addPath, options, addIdentity, busy);
    // Too many references are the add file's.
    AboutFile(addPath, [&] { ExpectReferences(addLines_, entryKeys_); });

    const LibraryLock lock = AboutFile(libraryPath, [&] {
        return LibraryLock(env, libraryPath,
                           [this] { services_.Notice(RunNotice::WaitingForOtherRun); });
    });
    // Its own lines would be taken as new entries: no one means that.
    if (addIdentity.known && addIdentity == fs::IdentityOf(env, lock.Descriptor())) {
        EngineError error("Die Zusatzdatei ist die Bibliothek selbst");
        error.SetPathIfNone(addPath);
        throw error;
    }
    LineReader library = AboutFile(
        libraryPath, [&] { return LineReader(env, fs::Duplicate(env, lock.Descriptor())); });
    if (options.toStandardOutput) {
        CopyToStandardOutput(symbolType, library, libraryPath, options);
        return;
    }

    // A dry run writes nothing.
    const Destination target =
        AboutFile(libraryPath, [&] { return DestinationOf(env, lock, options); });
    const Destination* destination = options.dryRun ? nullptr : &target;
    const bool toLibrary = target.kind == Destination::Kind::Library;
    const std::string& destinationName =
        options.outputPath.empty() ? libraryPath : options.outputPath;
    // The library's working file is made in the current directory.
    const std::string workingName = toLibrary ? std::string(".") : destinationName;
    // What the run will need of the directories and names it meets, checked
    // before anything is read or written, by the dry run and the run alike.
    AboutFile(workingName, [&] { WorkingFile::CheckCreatable(env, target); });
    AboutFile(destinationName, [&] { WorkingFile::CheckReplaceable(env, target); });
    Sink sink = AboutFile(workingName,
                          [&] { return Sink(env, destination, ExpectedSize(lock, addLines_)); });

    AboutFile(libraryPath, [&] {
        RunPasses(symbolType, library, sink.Writer());
        library.Close();
    });
    if (observer_)
        observer_->Finished(library.LineEndsDiffer(), library.CutAtCtrlZ());
    if (destination == nullptr)
        return;
    try {
        AboutFile(destinationName, [&] { sink.PutInPlace(*destination, addIdentity); });
    } catch (const EngineError&) {
        if (sink.ContentKept())
            services_.Notice(RunNotice::NewContentKept);
        throw;
    }
    const WorkingFile::Carried carried = sink.CarriedOver();
    if (const std::optional<RunNotice> notice = OwnerNotice(carried.owner))
        services_.Notice(*notice);
    if (!carried.mode)
        services_.Notice(RunNotice::ModeNotKept);
    if (toLibrary && lock.Status().links > 1)
        services_.Notice(RunNotice::OtherNamesKeepOldContent);
}

} // namespace kestrin
