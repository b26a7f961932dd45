#include "MergeEngine.h"

#include "Cp1252.h"
#include "EngineError.h"
#include "LibraryLine.h"
#include "LibraryLock.h"
#include "WorkingFile.h"

#include <limits>
#include <new>

namespace kestrin {
namespace {

constexpr std::string_view kUnresolved = "ERROR";

class BusyCursor {
  public:
    explicit BusyCursor(RunServices& services) : services_(services) {
        services_.SetBusyCursor(true);
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    ~BusyCursor() { services_.SetBusyCursor(false); }

  private:
    RunServices& services_;
};

} // namespace

void MergeEngine::Run(const std::string& libraryPath, const std::string& addPath, int symbolType) {
    if (libraryPath.empty() || addPath.empty())
        return;
    try {
        Merge(libraryPath, addPath, symbolType);
    } catch (const std::bad_alloc&) {
        // Everything the run made is gone by now; the library is untouched.
        throw OutOfMemoryError();
    }
}

void MergeEngine::Merge(const std::string& libraryPath, const std::string& addPath,
                        int symbolType) {
    LineReader addFile(addPath);
    BusyCursor busy(services_);
    AddLines.clear();
    while (!addFile.AtEnd())
        AddLines.emplace_back(addFile.ReadLine());
    const fs::FileIdentity addIdentity = addFile.Identity();
    addFile.Close();

    const LibraryLock lock(libraryPath,
                           [this] { services_.Notice(RunNotice::WaitingForOtherRun); });
    LineReader library(fs::Duplicate(lock.Descriptor()));
    std::size_t expectedSize = fs::SizeOf(lock.Descriptor()).value_or(0);
    for (const std::string& line : AddLines)
        expectedSize += line.size() + 32; // the prefix, a code, the line end
    WorkingFile working(expectedSize);
    while (!library.AtEnd()) {
        const std::int32_t start = CopyToMarker(symbolType, library, working.Writer());
        InsertAddLines(AddLines, start, working.Writer());
    }
    library.Close();
    working.ReplaceLibrary(lock, addIdentity);
    if (lock.Status().st_nlink > 1)
        services_.Notice(RunNotice::OtherNamesKeepOldContent);
}

std::int32_t MergeEngine::CopyToMarker(int symbolType, LineReader& reader, LineWriter& writer) {
    EntryKeys.Clear();
    EntryCodes.Clear();
    while (!reader.AtEnd()) {
        const std::string_view line = reader.ReadLine();
        writer.WriteLine(line);
        if (!IsSymbolTypeLine(line) || SymbolTypeOf(line) != symbolType)
            continue;

        // Inside the block only entry lines and its terminator mean anything.
        while (!reader.AtEnd()) {
            const std::string_view inner = reader.ReadLine();
            if (IsBlockTerminator(inner)) {
                writer.WriteLine(inner);
                break;
            }
            if (IsEntryLine(inner)) {
                const std::string_view name = NameField(inner);
                if (IsMarkerName(name))
                    return MarkerCode(inner);
                Record(name, CodeField(inner));
            }
            writer.WriteLine(inner);
        }
    }
    return 0;
}

void MergeEngine::InsertAddLines(const std::vector<std::string>& lines, std::int32_t startCode,
                                 LineWriter& writer) {
    if (startCode <= 0)
        return;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        const auto code = static_cast<std::int64_t>(startCode) + static_cast<std::int64_t>(i);
        if (code > std::numeric_limits<std::int32_t>::max())
            throw ConversionError(std::to_string(code));
        // Expand first: it may show messages, and newLine_ is reused.
        const std::string expanded = ExpandReferences(lines[i]);
        MakeEntryLine(code, expanded, newLine_);
        writer.WriteLine(newLine_);
    }
}

void MergeEngine::RecordEntry(std::string_view line) {
    Record(NameField(line), CodeField(line));
}

void MergeEngine::Record(std::string_view name, std::string_view code) {
    EntryKeys.Append(name);
    EntryCodes.Append(code);
}

std::string MergeEngine::ExpandReferences(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = text.find('@', i);
        if (at == std::string_view::npos) {
            result.append(text.substr(i));
            break;
        }
        result.append(text.substr(i, at - i));
        // An "@" that is never closed takes the rest of the line as its key.
        const std::size_t close = std::min(text.find('@', at + 1), text.size());
        const std::string_view key = text.substr(at + 1, close - at - 1);
        i = close + 1;
        if (const auto position = EntryKeys.Find(key)) {
            result.append(EntryCodes.At(*position));
        } else {
            services_.ShowMessage("Fehler : Codenummer " + Cp1252ToUtf8(key) + " nicht vorhanden!");
            result.append(kUnresolved);
        }
    }
    return result;
}

} // namespace kestrin
