#pragma once

namespace kestrin {

// Which standard descriptors were closed when the process started.
struct ClosedStandardStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// What every program that runs the engine does first, before it opens a file:
// - closed standard descriptors 0, 1 and 2 are opened on /dev/null, so that no
//   file of a run takes their number and receives messages;
// - SIGPIPE and SIGXFSZ are ignored: a reader that went away or a file-size
//   limit end a write with an error the run reports, not the process;
// - SIGINT, SIGTERM and SIGHUP (unless ignored already) first remove the half-
//   made files of a run, then end the process as the signal would.
// Returns which of 0, 1 and 2 it had to open: a program whose output is the
// result must not take /dev/null for a reader.
ClosedStandardStreams PrepareProcess();

} // namespace kestrin
