/*
 * Converts text to a 32-bit integer: Parse skips leading spaces and picks hexadecimal or decimal
 * by the first characters, each parser returns nothing on a bad character, missing digits or
 * overflow, and StrToInt turns nothing into a ConversionError carrying the text.
 */
#include "IntegerConversion.h"

#include "kestrin32/EngineError.h"

#include <optional>
#include <string>

namespace kestrin {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> ParseHex(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    int significant = 0;
    for (const char c : digits) {
        const int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        // Leading zeros do not count toward the eight digits, so "000000001F" passes; a ninth
        // significant digit returns before the shift could lose bits.
        if (value != 0 || d != 0)
            ++significant;
        if (significant > 8)
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    // Eight digits are read as two's complement: "$FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> ParseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // A negative number may reach one further, so "-2147483648" converts but "2147483648" fails;
    // checking after each digit keeps the 64-bit value from overflowing.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<std::int32_t> Parse(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(first);
    // Only spaces are skipped and only the decimal branch takes a sign, so "-$1" fails.
    if (text[0] == '$' || text[0] == 'x' || text[0] == 'X')
        return ParseHex(text.substr(1));
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseHex(text.substr(2));
    return ParseDecimal(text);
}

} // namespace

std::int32_t StrToInt(std::string_view text) {
    if (const auto value = Parse(text))
        return *value;
    throw ConversionError(std::string(text));
}

} // namespace kestrin
