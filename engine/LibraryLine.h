#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin {

// The kinds of library line. Every test is case-sensitive and exact; a line of
// no kind is opaque text that is copied unchanged.
bool IsSymbolTypeLine(std::string_view line) noexcept;  // "  SYMBOLTYP,..."
bool IsBlockTerminator(std::string_view line) noexcept; // exactly "NAME"
bool IsEntryLine(std::string_view line) noexcept;       // "  DIALOG,..."

// The text between the first and the second comma at or after the 1-based
// position start; empty when start is past the end or the second comma is
// missing. A view into line.
std::string_view FieldAfter(std::string_view line, std::size_t start) noexcept;

// An entry line's code field and name field.
inline std::string_view CodeField(std::string_view line) noexcept {
    return FieldAfter(line, 7);
}
inline std::string_view NameField(std::string_view line) noexcept {
    return FieldAfter(line, 10);
}

// An entry line's code and name fields, found in one scan.
struct EntryFields {
    std::string_view code, name;
};
EntryFields FieldsOfEntry(std::string_view entryLine) noexcept;

// The number of a symbol type line: at most ten characters from position 13,
// converted by StrToInt. Throws ConversionError.
std::int32_t SymbolTypeOf(std::string_view line);

// The first code of an insertion marker. Throws ConversionError.
std::int32_t MarkerCode(std::string_view line);

// An entry line is the insertion marker when its name field is "20000".
bool IsMarkerName(std::string_view name) noexcept;

// Writes the start of the entry line with code, up to and with the code's
// comma, at the front of line (which grows as needed, its storage reused),
// and returns its length: the entry's text follows there.
std::size_t StartEntryLine(std::int64_t code, std::string& line);

} // namespace kestrin
