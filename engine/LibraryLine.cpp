/*
 * Recognizes and takes apart library lines: fixed prefixes and exact matches classify a line,
 * FieldAfter and FieldsOfEntry cut comma-delimited fields as views into it, SymbolTypeOf and
 * MarkerCode convert fields through StrToInt, and StartEntryLine writes a new entry line's start
 * in place.
 */
#include "LibraryLine.h"

#include "ByteSearch.h"
#include "IntegerConversion.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace kestrin {
namespace {

constexpr std::string_view kSymbolTypePrefix = "  SYMBOLTYP,";
constexpr std::string_view kEntryPrefix = "  DIALOG,";
constexpr std::string_view kTerminator = "NAME";
constexpr std::string_view kMarkerName = "20000";
constexpr std::size_t kSymbolTypeDigits = 10;

std::size_t NextComma(std::string_view line, std::size_t from) noexcept {
    return NextByte(line, from, ',');
}

} // namespace

bool IsSymbolTypeLine(std::string_view line) noexcept {
    return line.starts_with(kSymbolTypePrefix);
}

bool IsBlockTerminator(std::string_view line) noexcept {
    return line == kTerminator;
}

bool IsEntryLine(std::string_view line) noexcept {
    return line.starts_with(kEntryPrefix);
}

bool IsMarkerName(std::string_view name) noexcept {
    return name == kMarkerName;
}

std::size_t StartEntryLine(std::int64_t code, std::string& line) {
    // Room for the prefix plus the longest int64 and its comma, so to_chars always fits; the
    // string only grows. Example: code 42 writes "  DIALOG,42," and returns 12.
    constexpr std::size_t kLongest = kEntryPrefix.size() + 21; // "-9223372036854775808,"
    if (line.size() < kLongest)
        line.resize(kLongest);
    char* const start = line.data();
    std::memcpy(start, kEntryPrefix.data(), kEntryPrefix.size());
    char* const end = std::to_chars(start + kEntryPrefix.size(), start + kLongest, code).ptr;
    *end = ',';
    return static_cast<std::size_t>(end + 1 - start);
}

std::string_view FieldAfter(std::string_view line, std::size_t start) noexcept {
    if (start == 0 || start > line.size())
        return {};
    // start is 1-based, so the search begins at index start - 1. Example: in "  DIALOG,12,ABC,",
    // start 7 finds the comma at index 8 and gives "12", start 10 finds the one at 11 and gives
    // "ABC".
    const std::size_t open = line.find(',', start - 1);
    if (open == std::string_view::npos)
        return {};
    const std::size_t close = line.find(',', open + 1);
    if (close == std::string_view::npos)
        return {};
    return line.substr(open + 1, close - open - 1);
}

EntryFields FieldsOfEntry(std::string_view line) noexcept {
    // The code follows the prefix's comma, the name the code's.
    const std::size_t codeEnd = NextComma(line, kEntryPrefix.size());
    // The first prefix-length characters are not checked; without a comma after the code both
    // fields are empty, without one after the name only the code is given.
    if (codeEnd >= line.size())
        return {};
    const std::size_t nameEnd = NextComma(line, codeEnd + 1);
    const std::string_view code = line.substr(kEntryPrefix.size(), codeEnd - kEntryPrefix.size());
    if (nameEnd >= line.size())
        return {code, {}};
    return {code, line.substr(codeEnd + 1, nameEnd - codeEnd - 1)};
}

std::int32_t SymbolTypeOf(std::string_view line) {
    // min keeps substr from throwing on a line shorter than the prefix; the empty text then fails
    // in StrToInt.
    const std::size_t from = std::min(line.size(), kSymbolTypePrefix.size());
    return StrToInt(line.substr(from, kSymbolTypeDigits));
}

std::int32_t MarkerCode(std::string_view line) {
    return StrToInt(CodeField(line));
}

} // namespace kestrin
