/*
 * Allocates the memory behind BigArray: blocks up to 64 KiB come from the heap, larger ones are
 * page mappings in whole 2 MiB units that grow by remapping. The size alone tells which kind a
 * block is, so Release must get the bytes Grow last reported.
 */
#include "BigArray.h"

#include "PageMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kestrin::big_array {
namespace {

constexpr std::size_t kSmall = 64 * 1024; // below this the heap serves
constexpr std::size_t kLarge = 2 << 20;   // a large page

std::size_t Rounded(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

} // namespace

void* Grow(void* old, std::size_t& bytes, std::size_t needed) {
    // Doubling keeps growth amortised. Bytes 0 and needed 24 give 256 after rounding and the
    // minimum; bytes 48 KiB and needed 50 KiB give 96 KiB, which becomes one 2 MiB mapping.
    std::size_t wanted = std::max(needed, bytes * 2);
    if (wanted <= kSmall) {
        wanted = std::max<std::size_t>(Rounded(wanted, 64), 256);
        void* block = std::realloc(old, wanted);
        if (block == nullptr)
            throw std::bad_alloc();
        bytes = wanted;
        return block;
    }
    wanted = Rounded(wanted, kLarge);
    void* block = nullptr;
    if (bytes > kSmall) {
        block = pages::Remap(old, bytes, wanted);
        if (block == nullptr)
            throw std::bad_alloc();
    } else {
        block = pages::Map(wanted);
        if (block == nullptr)
            throw std::bad_alloc();
        // Leaving the heap copies the old bytes once; a null old block has nothing to copy.
        if (old != nullptr) {
            std::memcpy(block, old, bytes);
            std::free(old);
        }
    }
    bytes = wanted;
    return block;
}

void Release(void* block, std::size_t bytes) noexcept {
    if (block == nullptr)
        return;
    if (bytes > kSmall)
        pages::Unmap(block, bytes);
    else
        std::free(block);
}

} // namespace kestrin::big_array
