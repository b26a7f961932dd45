/*
 * Copies a library line by line to a writer and, at each marker entry, inserts the add lines there
 * as new entries. Inside a block of the chosen symbol type each entry's name and code are recorded
 * into keys_, in batches, so that the add lines' references can be looked up; the marker's code
 * numbers the inserted entries. keys_ starts empty for each stretch up to a marker, and an
 * observer, when set, is told of the removed marker and each added line.
 */
#include "CopyPass.h"

#include "LibraryLine.h"
#include "kestrin32/Cp1252.h"
#include "kestrin32/EngineError.h"

#include <algorithm>
#include <limits>

namespace kestrin {

bool CopyPass::CopyAll(LineReader& library, LineWriter& writer) {
    bool inserted = false;
    // Each round copies up to the next marker and inserts there; at the library's end CopyToMarker
    // returns 0, which inserts nothing. The result is whether any marker had a positive code.
    while (!library.AtEnd()) {
        const std::int32_t start = CopyToMarker(library, writer);
        InsertAddLines(start, writer);
        inserted = inserted || start > 0;
    }
    return inserted;
}

std::int32_t CopyPass::CopyToMarker(LineReader& library, LineWriter& writer) {
    // Starting empty means references resolve only against entries recorded since the previous
    // marker or the library's start.
    keys_.Clear();
    pending_.clear();
    pendingEnds_.clear();
    while (!library.AtEnd()) {
        const std::string_view line = library.ReadLine();
        writer.WriteLine(line);
        Keep(line);
        // Only a symbol type line naming symbolType_ opens a block that is scanned for entries;
        // every other line has already been written as it is.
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
                const std::string_view name = NameField(inner);
                // The marker itself is not written; the entries seen so far are settled into keys_
                // before its code is returned, as InsertAddLines looks them up there.
                if (IsMarkerName(name)) {
                    if (observer_)
                        observer_->Removed(inner);
                    SettleEntries();
                    return MarkerCode(inner);
                }
                RecordEntry(name, CodeField(inner));
            }
            writer.WriteLine(inner);
            Keep(inner);
        }
    }
    SettleEntries();
    return 0;
}

// Offsets are kept instead of views, since appending may move pending_'s text; views are made only
// in SettleEntries, once all appends are done.
void CopyPass::RecordEntry(std::string_view name, std::string_view code) {
    pending_.append(name);
    pendingEnds_.push_back(pending_.size());
    pending_.append(code);
    pendingEnds_.push_back(pending_.size());
    if (pendingEnds_.size() == 2 * kEntriesTogether)
        SettleEntries();
}

void CopyPass::SettleEntries() {
    if (pendingEnds_.empty())
        return;
    const std::string_view pending(pending_);
    pendingNames_.clear();
    pendingCodes_.clear();
    // Ends come in pairs, name then code: name "ab" and code "12" give pending_ "ab12" and ends 2
    // and 4, so name is bytes 0 to 2 and code bytes 2 to 4.
    for (std::size_t k = 0, begin = 0; k < pendingEnds_.size(); k += 2) {
        pendingNames_.push_back(pending.substr(begin, pendingEnds_[k] - begin));
        pendingCodes_.push_back(
            pending.substr(pendingEnds_[k], pendingEnds_[k + 1] - pendingEnds_[k]));
        begin = pendingEnds_[k + 1];
    }
    keys_.AppendAll(pendingNames_, pendingCodes_);
    pending_.clear();
    pendingEnds_.clear();
}

void CopyPass::InsertAddLines(std::int32_t startCode, LineWriter& writer) {
    // A zero or negative code, as at the library's end, inserts nothing.
    if (startCode <= 0)
        return;
    // The lines go in groups, and while one group is made, the memory is
    // asked for the codes of the group after the next.
    constexpr std::size_t kLinesTogether = 16;
    const std::size_t count = addLines_.Count();
    for (std::size_t first = 0; first < count; first += kLinesTogether) {
        const std::size_t last = std::min(first + kLinesTogether, count);
        const std::size_t ahead = std::min(first + 2 * kLinesTogether, count);
        // References of line r's group are plan_.FirstOf(first line) up to FirstOf(line after the
        // group); the codes of the group two steps ahead are fetched early.
        for (std::size_t r = plan_.FirstOf(ahead),
                         end = plan_.FirstOf(std::min(ahead + kLinesTogether, count));
             r < end; ++r)
            keys_.PrefetchCode(plan_.RequestOf(r));
        for (std::size_t i = first; i < last; ++i) {
            if (addLines_.At(i).empty())
                continue;
            const auto code = static_cast<std::int64_t>(startCode) + static_cast<std::int64_t>(i);
            // A code past the 32-bit range ends the run with a conversion error naming the number.
            if (code > std::numeric_limits<std::int32_t>::max())
                throw ConversionError(std::to_string(code));
            // Expand first: it may show messages, and newLine_ is reused.
            ExpandReferences(i, writer, expanded_);
            MakeEntryLine(code, expanded_, newLine_);
            writer.WriteLine(newLine_);
            if (observer_)
                observer_->Added(newLine_);
        }
    }
}

void CopyPass::ExpandReferences(std::size_t i, LineWriter& writer, std::string& result) {
    constexpr std::string_view kUnresolved = "ERROR";
    const std::string_view line = addLines_.At(i);
    result.clear();
    std::size_t from = 0; // what is not yet in result
    // Line i's references are those from plan_.FirstOf(i) up to FirstOf(i + 1), in the line's
    // order.
    for (std::size_t r = plan_.FirstOf(i); r < plan_.FirstOf(i + 1); ++r) {
        const ReferencePlan::Reference& reference = plan_.At(r);
        result.append(line.substr(from, reference.at - from));
        if (const auto code = keys_.CodeOf(plan_.RequestOf(r))) {
            result.append(*code);
        } else {
            // A write that failed before this line ends the run before its message.
            writer.WaitForWrites();
            // The message counts add lines from 1, so line index i is shown as i + 1.
            services_.ShowUnresolved("Fehler : Codenummer " +
                                         Cp1252ToUtf8(ReferencePlan::KeyOf(line, reference)) +
                                         " nicht vorhanden!",
                                     i + 1);
            result.append(kUnresolved);
        }
        // An unclosed reference ends at the line's size, so from stops there and nothing more is
        // appended; "x@a,1@y" with a,1 at code 7 gives "x7y".
        from = std::min<std::size_t>(reference.end + 1, line.size());
    }
    result.append(line.substr(from));
}

} // namespace kestrin
