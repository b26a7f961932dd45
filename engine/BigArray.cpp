#include "BigArray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace kestrin::big_array {
namespace {

constexpr std::size_t kSmall = 64 * 1024; // below this the heap serves
constexpr std::size_t kLarge = 2 << 20;   // a large page

std::size_t Rounded(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

void AskForLargePages(void* block, std::size_t bytes) {
    // Only a wish: without large pages the memory is the same, in small ones.
    (void)::madvise(block, bytes, MADV_HUGEPAGE);
}

} // namespace

void* Grow(void* old, std::size_t& bytes, std::size_t needed) {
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
        block = ::mremap(old, bytes, wanted, MREMAP_MAYMOVE);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
    } else {
        block = ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        if (old != nullptr) {
            std::memcpy(block, old, bytes);
            std::free(old);
        }
    }
    AskForLargePages(block, wanted);
    bytes = wanted;
    return block;
}

void Release(void* block, std::size_t bytes) noexcept {
    if (block == nullptr)
        return;
    if (bytes > kSmall)
        ::munmap(block, bytes);
    else
        std::free(block);
}

} // namespace kestrin::big_array
