#include "kestrin32/ProcessSetup.h"

#include "Signals.h"
#include "TemporaryFiles.h"

#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <io.h>
#include <windows.h>

namespace kestrin {
namespace {

// The status a program ended by Ctrl+C gets in a POSIX shell, 128 + SIGINT,
// so that scripts read one code on both systems.
constexpr UINT kEndedByConsole = 130;

BOOL WINAPI RemoveAndEnd(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Waits while a rename is under way, so that the library is the old
        // or the whole new one; the lock is never let go again.
        fs::HoldEnds();
        fs::temporary::RemoveAll();
        // Not ExitProcess: it stops the other threads wherever they are
        // and then runs the DLLs' detach code, which can wait forever for a
        // lock (the heap's, a stream's) that a stopped thread held.
        ::TerminateProcess(::GetCurrentProcess(), kEndedByConsole);
        return TRUE;
    default:
        return FALSE;
    }
}

// A standard stream without a handle (started detached, or closed) gets
// NUL, so that no file of a run takes its number.
bool FillClosed(int fd, const char* mode) {
    if (::_get_osfhandle(fd) != -1)
        return false;
    FILE* stream = fd == 0 ? stdin : fd == 1 ? stdout : stderr;
    if (std::freopen("NUL", mode, stream) == nullptr)
        ::ExitProcess(1); // no safe way to go on
    return true;
}

} // namespace

ClosedStandardStreams PrepareProcess() {
    const ClosedStandardStreams closed{
        .input = FillClosed(0, "rb"), .output = FillClosed(1, "wb"), .error = FillClosed(2, "wb")};
    // The bytes of a run go out as they are: no CR added before an LF.
    for (const int fd : {0, 1, 2})
        ::_setmode(fd, _O_BINARY);
    ::SetConsoleCtrlHandler(RemoveAndEnd, TRUE);
    return closed;
}

} // namespace kestrin
