#pragma once

#include <cstddef>

// Whole pages of memory straight from the system, for blocks too large for
// the heap to serve well. One file per platform implements it.
namespace kestrin::pages {

// bytes: a multiple of 2 MiB. Null when the system gives none.
void* Map(std::size_t bytes) noexcept;
// A block of newBytes holding what the first oldBytes held; moved where it
// must be. Null when the system gives none: the old block is then as it was.
void* Remap(void* block, std::size_t oldBytes, std::size_t newBytes) noexcept;
void Unmap(void* block, std::size_t bytes) noexcept;

} // namespace kestrin::pages
