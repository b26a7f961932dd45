#pragma once

#include <cstddef>
#include <cstring>

namespace kestrin {

// The n bytes at from to to, neither read nor written past them. Up to 16
// bytes (a code, the text between two references) take a few moves, not a
// library call.
inline void CopyBytes(char* to, const char* from, std::size_t n) noexcept {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

} // namespace kestrin
