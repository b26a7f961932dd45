#include "Signals.h"

#include <cwchar>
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
    // Only the long form reaches a path of any length, and it takes '\'
    // alone: "C:/d/f" becomes \\?\C:\d\f, "//server/share/f" \\?\UNC\server\share\f.
    constexpr int kLongest = 4096;
    wchar_t path[kLongest];
    if (::MultiByteToWideChar(CP_UTF8, 0, absolutePath, -1, path, kLongest) <= 0)
        return;
    for (wchar_t* c = path; *c != L'\0'; ++c)
        if (*c == L'/')
            *c = L'\\';
    wchar_t longForm[kLongest + 8];
    const bool share = path[0] == L'\\' && path[1] == L'\\';
    if (std::swprintf(longForm, kLongest + 8, share ? L"\\\\?\\UNC%ls" : L"\\\\?\\%ls",
                      share ? path + 1 : path) < 0)
        return;
    if (!::DeleteFileW(longForm))
        ::DeleteFileW(path);
}

} // namespace kestrin::fs
