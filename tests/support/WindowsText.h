/*
 * Converts text between UTF-8 and UTF-16 for Windows calls. Each direction calls the system
 * converter twice: first with no buffer to learn the length, then to fill a string of exactly that
 * length.
 */
#pragma once

#include <string>
#include <string_view>
#include <windows.h>

// The tests spell names and arguments in UTF-8; Windows takes them in UTF-16.
namespace testing_support {

inline std::wstring Wide(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int length = static_cast<int>(utf8.size());
    // The length is passed explicitly, so the count covers only the given bytes and no terminating
    // null. For example, "ä" is two UTF-8 bytes and gives a size of 1.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
    return wide;
}

inline std::string Utf8(std::wstring_view wide) {
    if (wide.empty())
        return {};
    const int length = static_cast<int>(wide.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
    return text;
}

} // namespace testing_support
