/*
 * Blocks SIGINT, SIGTERM and SIGHUP on the calling thread while holds are open, counted per thread
 * so that holds nest.
 */
#include "Signals.h"

#include <csignal>
#include <initializer_list>
#include <pthread.h>
#include <unistd.h>

namespace kestrin::fs {
namespace {

thread_local int depth = 0;
thread_local sigset_t previous;

} // namespace

void HoldEnds() noexcept {
    // Only the outermost hold blocks the signals and saves the earlier mask.
    if (depth++ > 0)
        return;
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
}

void ReleaseEnds() noexcept {
    if (--depth == 0)
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// unlink may be called inside a signal handler.
void RemoveAsTheProcessEnds(const char* absolutePath) noexcept {
    ::unlink(absolutePath);
}

} // namespace kestrin::fs
