#include "kestrin32/ProcessSetup.h"

#include "TemporaryFiles.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace kestrin {
namespace {

void RemoveAndEnd(int signal) {
    fs::temporary::RemoveAll();
    // Ends the process by the same signal, so its parent sees the real cause.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

ClosedStandardStreams FillClosedStandardDescriptors() {
    bool closed[3] = {};
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        closed[fd] = true;
        // open() takes the lowest free number, which is fd.
        if (::open("/dev/null", O_RDWR) != fd)
            ::_exit(1); // no safe way to go on
    }
    return {.input = closed[0], .output = closed[1], .error = closed[2]};
}

} // namespace

ClosedStandardStreams PrepareProcess() {
    const ClosedStandardStreams closed = FillClosedStandardDescriptors();
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue; // nohup and background shells mean it
        struct sigaction action {};
        action.sa_handler = RemoveAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
    return closed;
}

} // namespace kestrin
