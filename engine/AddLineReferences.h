#pragma once

#include "ByteSearch.h"
#include "EntryKeyTable.h"
#include "StringList.h"

#include <cstddef>
#include <string_view>

namespace kestrin {

// Where the references of an add line stand. A reference runs from an "@" to
// the next one; an "@" that is never closed takes the rest of the line as
// its key. The run's references are numbered through all add lines in order,
// and key number r of the key table is the key of reference number r.
struct Reference {
    std::size_t at;  // of the opening "@"; the line's size when there is none
    std::size_t end; // of its key: the closing "@", or the line's end

    std::string_view KeyIn(std::string_view line) const noexcept {
        return line.substr(at + 1, end - at - 1);
    }
};

// The first reference of line that opens at or after from.
inline Reference NextReference(std::string_view line, std::size_t from) noexcept {
    const std::size_t at = NextByte(line, from, '@');
    return {at, at < line.size() ? NextByte(line, at + 1, '@') : line.size()};
}
// The reference after this one.
inline Reference NextReference(std::string_view line, const Reference& reference) noexcept {
    return NextReference(line, reference.end + 1);
}

// Tells table (which starts a new run) the key of every reference of lines.
void ExpectReferences(const StringList& lines, EntryKeyTable& table);

} // namespace kestrin
