#include "kestrin32/Cp1252.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace kestrin {
namespace {

// Code points of 0x80..0x9F; the five unassigned bytes map to the C1 control
// of the same number, as Windows' own conversion does.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr std::array<unsigned char, 256> MakeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<unsigned char>(c);
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = static_cast<unsigned char>(c + 0x20);
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7)
            table[c] = static_cast<unsigned char>(c + 0x20);
    table[0x8A] = 0x9A;
    table[0x8C] = 0x9C;
    table[0x8E] = 0x9E;
    table[0x9F] = 0xFF;
    return table;
}

constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

} // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c <= 0x9F)
            AppendUtf8(kHighControls[c - 0x80], out);
        else
            AppendUtf8(c, out);
    }
    return out;
}

unsigned char FoldCase(unsigned char c) noexcept {
    return kFold[c];
}

void FoldCase(std::string_view text, std::string& out) {
    out.resize(text.size());
    std::size_t i = 0;
    // Eight ASCII bytes at a time, as names mostly are: each of A-Z gains 0x20.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & (0x80 * kOnes))
            break;
        // Bit 7 of a byte set where it is at least 'A', and where it is past 'Z'.
        const std::uint64_t fromA = word + (0x80 - 'A') * kOnes;
        const std::uint64_t pastZ = word + (0x80 - 'Z' - 1) * kOnes;
        word += ((fromA ^ pastZ) & (0x80 * kOnes)) >> 2;
        std::memcpy(out.data() + i, &word, 8);
    }
    for (; i < text.size(); ++i)
        out[i] = static_cast<char>(kFold[static_cast<unsigned char>(text[i])]);
}

} // namespace kestrin
