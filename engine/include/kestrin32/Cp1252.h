#pragma once

#include <string>
#include <string_view>

namespace kestrin {

// Library bytes are Windows-1252 text; messages are UTF-8.
std::string Cp1252ToUtf8(std::string_view bytes);

// Folds one Windows-1252 byte to lower case, so that keys compare without
// regard to letter case.
unsigned char FoldCase(unsigned char c) noexcept;

// Folds every byte of text into out (out is overwritten).
void FoldCase(std::string_view text, std::string& out);

} // namespace kestrin
