/*
 * Rewrites the library pass by pass: CopyToMarker copies lines to the writer, reporting each to
 * the observer, until it meets the marker entry inside a block of the chosen symbol type;
 * InsertAddLines then writes the add lines in its place, each built by ExpandReferences in the
 * reused newLine_. The key table restarts with each pass, so references resolve only to entries
 * recorded in that pass before its marker, and the marker line found is not written.
 */
#include "LibraryPasses.h"

#include "AddLineReferences.h"
#include "ByteCopy.h"
#include "LibraryLine.h"
#include "kestrin32/Cp1252.h"
#include "kestrin32/EngineError.h"

#include <algorithm>
#include <limits>

namespace kestrin {

bool LibraryPasses::RunAll(LineReader& library, LineWriter& writer) {
    bool inserted = false;
    while (!library.AtEnd()) {
        const std::int32_t start = CopyToMarker(library, writer);
        InsertAddLines(start, writer);
        // A marker with code 0 or below is dropped without add lines and does not count.
        inserted = inserted || start > 0;
    }
    return inserted;
}

std::int32_t LibraryPasses::CopyToMarker(LineReader& library, LineWriter& writer) {
    keys_.StartPass();
    while (!library.AtEnd()) {
        const std::string_view line = library.ReadLine();
        writer.WriteLine(line);
        Keep(line);
        if (!IsSymbolTypeLine(line) || SymbolTypeOf(line) != symbolType_)
            continue;

        // Inside the block only entry lines and its terminator mean anything.
        while (!library.AtEnd()) {
            const std::string_view inner = library.ReadLine();
            if (IsBlockTerminator(inner)) {
                writer.WriteLine(inner);
                Keep(inner);
                break;
            }
            if (IsEntryLine(inner)) {
                const EntryFields entry = FieldsOfEntry(inner);
                // The marker is reported removed and not written; its code numbers the add lines.
                if (IsMarkerName(entry.name)) {
                    if (observer_)
                        observer_->Removed(inner);
                    return MarkerCode(inner);
                }
                // Other entries of the block are recorded by name and code for this pass's
                // references.
                keys_.Record(entry.name, entry.code);
            }
            writer.WriteLine(inner);
            Keep(inner);
        }
    }
    return 0;
}

void LibraryPasses::InsertAddLines(std::int32_t startCode, LineWriter& writer) {
    if (startCode <= 0)
        return;
    std::size_t key = 0;
    for (std::size_t i = 0; i < addLines_.Count(); ++i) {
        if (addLines_.At(i).empty())
            continue;
        const auto code = static_cast<std::int64_t>(startCode) + static_cast<std::int64_t>(i);
        // Summed in 64 bits so a code past the int32 range is reported rather than wrapped.
        if (code > std::numeric_limits<std::int32_t>::max())
            throw ConversionError(std::to_string(code));
        // The line is written once expanded: expanding may show messages.
        const std::size_t length = ExpandReferences(i, key, writer, StartEntryLine(code, newLine_));
        const std::string_view line(newLine_.data(), length);
        writer.WriteLine(line);
        if (observer_)
            observer_->Added(line);
    }
}

namespace {

// Room for n more bytes after the first length of line, whose size is only
// its room: it grows, and is never cut, so bytes are not cleared twice.
inline char* Room(std::string& line, std::size_t length, std::size_t n) {
    // Growth at least doubles: size 16, length 10, n 20 gives max(32, 30) = 32.
    if (line.size() - length < n)
        line.resize(std::max(line.size() * 2, length + n));
    return line.data() + length;
}

inline std::size_t Append(std::string& line, std::size_t length, std::string_view text) {
    CopyBytes(Room(line, length, text.size()), text.data(), text.size());
    return length + text.size();
}

} // namespace

std::size_t LibraryPasses::ExpandReferences(std::size_t i, std::size_t& key, LineWriter& writer,
                                            std::size_t length) {
    constexpr std::string_view kUnresolved = "ERROR";
    const std::string_view line = addLines_.At(i);
    std::size_t from = 0; // what is not yet in newLine_
    for (Reference r = NextReference(line, 0); r.at < line.size(); r = NextReference(line, r)) {
        length = Append(newLine_, length, line.substr(from, r.at - from));
        // key runs on across all add lines, so each reference takes the next key number in order.
        if (const auto code = keys_.CodeOf(key++)) {
            length = Append(newLine_, length, *code);
        } else {
            // A write that failed before this line ends the run before its message.
            writer.WaitForWrites();
            services_.ShowUnresolved(
                "Fehler : Codenummer " + Cp1252ToUtf8(r.KeyIn(line)) + " nicht vorhanden!", i + 1);
            length = Append(newLine_, length, kUnresolved);
        }
        // Copying resumes after the reference's last character, r.end; min keeps from within the
        // line.
        from = std::min(r.end + 1, line.size());
    }
    return Append(newLine_, length, line.substr(from));
}

} // namespace kestrin
