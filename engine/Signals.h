#pragma once

// Where the process can be ended from outside while a run works (SIGINT,
// SIGTERM, SIGHUP; on Windows a console's Ctrl+C, Ctrl+Break or close), and
// how that meets the run's half-made files (TemporaryFiles.h). One file per
// platform implements it.
namespace kestrin::fs {

// While held, no such end takes the process: it waits until the last hold of
// the thread is let go, so that a rename and the bookkeeping of what to
// remove happen as one step. Holds nest.
void HoldEnds() noexcept;
void ReleaseEnds() noexcept;

class SignalsHeld {
  public:
    SignalsHeld() noexcept { HoldEnds(); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    ~SignalsHeld() { ReleaseEnds(); }
};

// Removes a file by its absolute path as the process ends: safe inside a
// signal handler, and on the thread a console's handler runs on.
void RemoveAsTheProcessEnds(const char* absolutePath) noexcept;

} // namespace kestrin::fs
