#include "kestrin32/window/GermanOrder.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

namespace kestrin::window {

namespace {

std::u32string Latin1(const std::string& text) {
    std::u32string points;
    for (const char c : text)
        points.push_back(static_cast<unsigned char>(c));
    return points;
}

// The code points of text, or its bytes as Latin-1 when it is not UTF-8.
std::u32string CodePoints(const std::string& text) {
    std::u32string points;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        int length = byte < 0x80           ? 1
                     : (byte >> 5) == 0x6  ? 2
                     : (byte >> 4) == 0xE  ? 3
                     : (byte >> 3) == 0x1E ? 4
                                           : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size())
            return Latin1(text);
        char32_t point = length == 1 ? byte : byte & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return Latin1(text);
            point = (point << 6) | (next & 0x3F);
        }
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

// The base letters of Latin-1's accented letters, from U+00C0 on, lower case;
// "ae", "ss", "th" for the letters that read as two.
constexpr const char* kBase[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};

// Marks and blanks first, then digits, then letters, then everything else.
std::uint32_t Weight(char32_t c) {
    if (c >= 'a' && c <= 'z')
        return 0x10000 + c;
    if (c >= '0' && c <= '9')
        return 0x8000 + c;
    if (c < 0x80)
        return c;
    return 0x20000 + c;
}

struct Key {
    std::u32string primary;   // weights of base letters, case aside
    std::u32string secondary; // the accents
    std::u32string tertiary;  // the case
};

Key KeyOf(const std::u32string& points) {
    Key key;
    for (const char32_t c : points) {
        if (c >= 0xC0 && c <= 0xFF && kBase[c - 0xC0][0] != '\0') {
            for (const char* b = kBase[c - 0xC0]; *b != '\0'; ++b)
                key.primary.push_back(Weight(static_cast<char32_t>(*b)));
            key.secondary.push_back(c | 0x20); // case aside
            key.tertiary.push_back(c < 0xDF ? 1 : 0);
        } else if (c >= 'A' && c <= 'Z') {
            key.primary.push_back(Weight(c + 0x20));
            key.secondary.push_back(0);
            key.tertiary.push_back(1); // lower case first
        } else {
            key.primary.push_back(Weight(c));
            key.secondary.push_back(0);
            key.tertiary.push_back(0);
        }
    }
    return key;
}

bool GermanLess(const std::string& a, const std::string& b) {
    const std::u32string pa = CodePoints(a);
    const std::u32string pb = CodePoints(b);
    const Key ka = KeyOf(pa);
    const Key kb = KeyOf(pb);
    return std::tie(ka.primary, ka.secondary, ka.tertiary, a) <
           std::tie(kb.primary, kb.secondary, kb.tertiary, b);
}

} // namespace

void SortGerman(std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(), GermanLess);
}

} // namespace kestrin::window
