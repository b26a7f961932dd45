#pragma once

namespace kestrin::fs {

// The names of half-made files that a signal ending the process must remove.
// Registering and forgetting are for the thread that runs; the removal is safe
// inside a signal handler and on the thread a console's handler runs on.
namespace temporary {

// Returns a slot, or -1 when the name cannot be kept (it is then only removed
// by its owner).
int Register(const char* absolutePath) noexcept;
void Forget(int slot) noexcept;
// Unlinks every registered name. Async-signal-safe.
void RemoveAll() noexcept;

} // namespace temporary
} // namespace kestrin::fs
