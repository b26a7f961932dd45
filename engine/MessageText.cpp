/*
 * Turns text into something that can be shown safely in a message: control characters become
 * visible escapes, and a path that is not valid UTF-8 is first read as code page 1252. IsUtf8
 * decides which; EscapeControls then works on UTF-8 only.
 */
#include "kestrin32/MessageText.h"

#include "kestrin32/Cp1252.h"

#include <cstdio>

namespace kestrin {

std::string EscapeControls(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    char escape[8];
    // Bytes at or above 0x80 other than the C1 pairs are copied as they are, so multi-byte
    // characters pass through unchanged.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            // For example byte 0x01 becomes the four characters \x01 and DEL becomes \x7f.
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else if (c == 0xC2 && i + 1 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, two bytes in UTF-8.
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(utf8[++i]));
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace kestrin

namespace kestrin {
namespace {

bool IsUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The lead byte gives the length: C3 has top three bits 110, so "é" (C3 A9) takes two
        // bytes; a lone continuation byte gives 0 and fails.
        const std::size_t length = c < 0x80           ? 1
                                   : (c >> 5) == 0x6  ? 2
                                   : (c >> 4) == 0xE  ? 3
                                   : (c >> 3) == 0x1E ? 4
                                                      : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 0x2)
                return false;
        i += length;
    }
    return true;
}

} // namespace

std::string DisplayPath(std::string_view bytes) {
    return EscapeControls(IsUtf8(bytes) ? std::string(bytes) : Cp1252ToUtf8(bytes));
}

} // namespace kestrin
