#include "TemporaryFiles.h"

#include "Signals.h"

#include <atomic>
#include <cstring>

namespace kestrin::fs::temporary {
namespace {

// A run has at most its working file and a copy beside the library at once.
constexpr int kSlots = 8;
// Longer than any path the systems take (PATH_MAX is 4096 on Linux; long
// paths on Windows are longer still but rare): a longer one is not kept.
constexpr std::size_t kLongestPath = 4096;

struct Slot {
    std::atomic<bool> used{false};
    char path[kLongestPath];
};

Slot slots[kSlots];

static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads these flags");

} // namespace

int Register(const char* absolutePath) noexcept {
    const std::size_t length = std::strlen(absolutePath);
    if (length >= kLongestPath)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = slots[i];
        if (slot.used.load())
            continue;
        std::memcpy(slot.path, absolutePath, length + 1);
        slot.used.store(true); // the path is complete before a handler can see it
        return i;
    }
    return -1;
}

void Forget(int slot) noexcept {
    if (slot >= 0 && slot < kSlots)
        slots[slot].used.store(false);
}

void RemoveAll() noexcept {
    for (Slot& slot : slots)
        if (slot.used.exchange(false))
            RemoveAsTheProcessEnds(slot.path);
}

} // namespace kestrin::fs::temporary
