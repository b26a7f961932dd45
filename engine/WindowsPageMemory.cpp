#include "PageMemory.h"

#include <cstring>
#include <windows.h>

namespace kestrin::pages {

void* Map(std::size_t bytes) noexcept {
    // Committed on first touch, as anonymous pages are elsewhere.
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void* Remap(void* block, std::size_t oldBytes, std::size_t newBytes) noexcept {
    // No system call moves pages to a larger block here: a new one, copied.
    void* grown = Map(newBytes);
    if (grown == nullptr)
        return nullptr;
    std::memcpy(grown, block, oldBytes < newBytes ? oldBytes : newBytes);
    Unmap(block, oldBytes);
    return grown;
}

void Unmap(void* block, std::size_t) noexcept {
    ::VirtualFree(block, 0, MEM_RELEASE);
}

} // namespace kestrin::pages
