#include "TemporaryFiles.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace kestrin::fs::temporary {
namespace {

// A run has at most its working file and a copy beside the library at once.
constexpr int kSlots = 8;

struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX];
};

Slot slots[kSlots];

static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads these flags");

} // namespace

int Register(const char* absolutePath) noexcept {
    const std::size_t length = std::strlen(absolutePath);
    if (length >= PATH_MAX)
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
            ::unlink(slot.path);
}

} // namespace kestrin::fs::temporary
