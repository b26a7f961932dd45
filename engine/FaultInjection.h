#pragma once

// Test builds only (KESTRIN32_FAULT_INJECTION): makes chosen system calls of
// the file layer fail, to show what a run does when the disk or the system
// says no. A normal build has none of this.
namespace kestrin::fs {

enum class Operation {
    Open,   // a file for reading
    Create, // a new, uniquely named file
    Read,
    Write,
    Sync,          // a file's data to disk
    OpenDirectory, // a directory, to flush its entries
    Close,
    Stat,
    Access, // the permission check
    Chmod,
    Chown,
    Attributes, // listing or setting extended attributes
    Lock,
    Resolve, // following symbolic links to the file
    Rename,
    Remove,
    Link, // a second name for a file
    ListDirectory,
    ChangeDirectory,
    Count
};

namespace faults {

// The nth call (1-based, counted from the last Reset) of operation fails
// with errnoValue. Several faults may be planned at once.
void Plan(Operation operation, int nth, int errnoValue);
void Reset();
int Calls(Operation operation);

// Called by the file layer before each call: the errno to fail with, or 0.
int Take(Operation operation);

} // namespace faults
} // namespace kestrin::fs
