#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kestrin {

// text.find(byte, from), or text's size when it is not there (also for from
// past the end, as after an unclosed reference): eight bytes at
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
    return std::min(from, text.size()); // from may start past the end
}

} // namespace kestrin
