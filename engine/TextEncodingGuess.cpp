#include "TextEncodingGuess.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace kestrin {
namespace {

// The characters of Windows-1252's bytes 80 to 9F (five of them have
// none); those of A0 to FF are U+00A0 to U+00FF.
constexpr std::array<char32_t, 27> kFrom80To9F = {
    0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
    0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};

bool InWindows1252(char32_t cp) noexcept {
    return (cp >= 0xA0 && cp <= 0xFF) ||
           std::find(kFrom80To9F.begin(), kFrom80To9F.end(), cp) != kFrom80To9F.end();
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// How many of the bytes are ASCII, counted in blocks of eight: most of any
// text is, and a block of 32 costs little more than a byte.
std::size_t AsciiBlocks(const unsigned char* p, std::size_t size) noexcept {
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        std::uint64_t words[4];
        std::memcpy(words, p + i, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) & kHighBits)
            break;
    }
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, sizeof word);
        if (word & kHighBits)
            break;
    }
    return i;
}

// Whether bytes are valid UTF-8: no overlong form, no surrogate, nothing past
// U+10FFFF, no sequence cut short. seen is set when a sequence is a
// character of Windows-1252.
bool IsUtf8(std::string_view bytes, bool& seen) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size;) {
        i += AsciiBlocks(p + i, size - i);
        if (i == size)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t cp = 0;
        unsigned char low = 0x80, high = 0xBF; // of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
            low = c == 0xE0 ? 0xA0 : low;
            high = c == 0xED ? 0x9F : high;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
            low = c == 0xF0 ? 0x90 : low;
            high = c == 0xF4 ? 0x8F : high;
        } else {
            return false;
        }
        if (size - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = p[i + k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return false;
            cp = cp << 6 | (next & 0x3F);
        }
        seen = seen || InWindows1252(cp);
        i += length;
    }
    return true;
}

} // namespace

void TextEncodingGuess::AddLine(std::string_view line) noexcept {
    std::string_view text = line;
    if (std::exchange(firstLine_, false)) {
        if (line.starts_with("\xEF\xBB\xBF")) {
            mark_ = Mark::Utf8;
            text.remove_prefix(3); // the mark is no character of the text
        } else if (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF")) {
            mark_ = Mark::Utf16;
        }
    }
    if (sampled_ < kSample)
        Sample(line);
    lineFeed_ = lineFeed_ || line.find('\n') != std::string_view::npos;
    // One byte that is no UTF-8 settles it for the rest of the text.
    utf8_ = utf8_ && IsUtf8(text, windows1252Seen_);
}

void TextEncodingGuess::Sample(std::string_view line) noexcept {
    const std::size_t take = std::min(line.size(), kSample - sampled_);
    for (std::size_t i = 0; i < take; ++i)
        if (line[i] == '\0')
            ++nuls_[(sampled_ + i) & 1];
    sampled_ += take;
    if (sampled_ < kSample)
        ++sampled_; // the CR that ended the line
}

bool TextEncodingGuess::NulsAlternate(std::size_t nulPlace) const noexcept {
    // Latin text in UTF-16 has a NUL in every character's high byte, and
    // rarely one in its low byte.
    const std::size_t pairs = sampled_ / 2;
    return pairs >= 2 && 4 * nuls_[nulPlace] >= 3 * pairs && 8 * nuls_[1 - nulPlace] <= pairs;
}

std::vector<RunNotice> TextEncodingGuess::Notices() const {
    if (mark_ == Mark::Utf16)
        return {RunNotice::AddFileUtf16};
    if (NulsAlternate(1))
        return {RunNotice::AddFileUtf16LE};
    if (NulsAlternate(0))
        return {RunNotice::AddFileUtf16BE};
    std::vector<RunNotice> notices;
    if (mark_ == Mark::Utf8)
        notices.push_back(RunNotice::AddFileUtf8Mark);
    if (utf8_ && windows1252Seen_)
        notices.push_back(RunNotice::AddFileUtf8);
    if (lineFeed_)
        notices.push_back(RunNotice::BareLineFeeds);
    return notices;
}

} // namespace kestrin
