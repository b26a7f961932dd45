#pragma once

#include <cstdint>
#include <string_view>

namespace kestrin {

// The standard string-to-integer conversion: leading blanks, then either an
// optional sign and decimal digits that fit 32 bits, or a hexadecimal number
// after "$", "x", "X", "0x" or "0X" (at most eight digits after leading
// zeros, read as two's complement). Nothing may follow. Throws
// ConversionError naming the whole text otherwise.
std::int32_t StrToInt(std::string_view text);

} // namespace kestrin
