#pragma once

#include "FileSystem.h"

#include <functional>
#include <string>

namespace kestrin {

// The library of a run, held exclusively from before it is read until its new
// content is in place, so that runs on one library follow each other and each
// reads what the one before wrote. The lock is the file's own (flock): nothing
// is left behind, a killed run holds nothing, and NFS knows it too.
class LibraryLock {
  public:
    // Follows symbolic links to the file itself, opens it (it must be a regular
    // file) and locks it. When another run holds it, calls onWait once and
    // waits; when that run has put a new file under the name meanwhile, the
    // new one is locked instead.
    LibraryLock(fs::Env& env, const std::string& path, const std::function<void()>& onWait);

    // The absolute path of the file itself, links resolved.
    const std::string& Path() const noexcept { return path_; }
    // The locked file as it was when the lock was taken.
    const fs::FileStatus& Status() const noexcept { return status_; }
    int Descriptor() const noexcept { return file_.Get(); }

  private:
    bool TryLock(bool wait);

    fs::Env& env_;
    std::string path_;
    fs::FileDescriptor file_;
    fs::FileDescriptor writable_; // only where a lock needs write access
    fs::FileStatus status_;
};

} // namespace kestrin
