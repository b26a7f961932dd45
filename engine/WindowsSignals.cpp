#include "Signals.h"

#include <mutex>
#include <windows.h>

// A console's Ctrl+C, Ctrl+Break and close run their handler on a thread of
// their own, not inside the run's thread as a signal does: holding the ends
// is a lock that the handler takes before it removes anything.
namespace kestrin::fs {
namespace {

std::recursive_mutex& Ends() {
    static std::recursive_mutex ends;
    return ends;
}

} // namespace

void HoldEnds() noexcept {
    Ends().lock();
}

void ReleaseEnds() noexcept {
    Ends().unlock();
}

void RemoveAsTheProcessEnds(const char* absolutePath) noexcept {
    wchar_t wide[4096];
    if (::MultiByteToWideChar(CP_UTF8, 0, absolutePath, -1, wide, 4096) > 0)
        ::DeleteFileW(wide);
}

} // namespace kestrin::fs
