#include "PageMemory.h"

#include <sys/mman.h>

namespace kestrin::pages {
namespace {

void* AskForLargePages(void* block, std::size_t bytes) noexcept {
    // Only a wish: without large pages the memory is the same, in small ones.
    if (block != MAP_FAILED)
        (void)::madvise(block, bytes, MADV_HUGEPAGE);
    return block == MAP_FAILED ? nullptr : block;
}

} // namespace

void* Map(std::size_t bytes) noexcept {
    return AskForLargePages(
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0), bytes);
}

void* Remap(void* block, std::size_t oldBytes, std::size_t newBytes) noexcept {
    return AskForLargePages(::mremap(block, oldBytes, newBytes, MREMAP_MAYMOVE), newBytes);
}

void Unmap(void* block, std::size_t bytes) noexcept {
    ::munmap(block, bytes);
}

} // namespace kestrin::pages
