#pragma once

#include <string>
#include <string_view>

// The window speaks UTF-16 to the system and UTF-8 to the engine and the
// shared window logic.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);
