#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kestrin {

// text.find(byte, from), or text's size when it is not there: eight bytes at
// a time, as the fields and keys of a line are a few bytes apart, nearer
// than a library call pays off.
inline std::size_t NextByte(std::string_view text, std::size_t from, char byte) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    const std::uint64_t pattern = static_cast<unsigned char>(byte) * kOnes;
    for (; from + 8 <= text.size(); from += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + from, 8);
        word ^= pattern;
        // The lowest zero byte sets its bit 7; bytes above it may too.
        const std::uint64_t zero = (word - kOnes) & ~word & (0x80 * kOnes);
        if (zero != 0)
            return from + static_cast<std::size_t>(std::countr_zero(zero)) / 8;
    }
    while (from < text.size() && text[from] != byte)
        ++from;
    return from;
}

// Every place of one byte in a text, from the front: eight bytes are looked
// at once and their matches taken one by one, so that close matches cost no
// search each.
class ByteFinder {
  public:
    ByteFinder(std::string_view text, char byte) noexcept
        : text_(text), pattern_(static_cast<unsigned char>(byte) * kOnes) {}
    // The next place, or the text's size when none is left.
    std::size_t Next() noexcept {
        while (matches_ == 0) {
            if (next_ >= text_.size())
                return text_.size();
            std::uint64_t word = 0;
            std::memcpy(&word, text_.data() + next_,
                        std::min<std::size_t>(8, text_.size() - next_));
            // Bit 7 of each byte equal to the pattern's (a zero after the
            // text's end never is, as the pattern's byte may be: those bits
            // are cut off below).
            const std::uint64_t differ = word ^ pattern_;
            matches_ = ~(((differ & (0x7F * kOnes)) + 0x7F * kOnes) | differ | 0x7F * kOnes);
            if (text_.size() - next_ < 8)
                matches_ &= (std::uint64_t{1} << (8 * (text_.size() - next_))) - 1;
            word_ = next_;
            next_ += 8;
        }
        const std::size_t at = word_ + static_cast<std::size_t>(std::countr_zero(matches_)) / 8;
        matches_ &= matches_ - 1;
        return at;
    }

  private:
    static constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    std::string_view text_;
    std::uint64_t pattern_;
    std::uint64_t matches_ = 0; // of the word at word_
    std::size_t word_ = 0, next_ = 0;
};

} // namespace kestrin
