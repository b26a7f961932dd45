#pragma once

#include "FileSystem.h"
#include "LineWriter.h"

#include <string>

namespace kestrin {

// Where a run's content goes, and what is there now.
struct Destination {
    std::string path;          // absolute, links resolved
    int old = -1;              // the file there now, open; below 0 when there is none
    struct stat status {};     // of old
    bool keepOnFailure = true; // a failed replace leaves the content as "tmpSymLib.$$$"
    std::string backupSuffix;  // non-empty: the old file stays under path plus this
};

// The run's output, written under a name of its own, so that no other run and
// no existing file ("tmpSymLib.$$$", a link, the library, the add file) is
// ever written into. Finished, it is flushed and renamed over its
// destination: that file is always either untouched or wholly replaced. A
// working file that did not reach its destination is removed when this
// object goes, or when a signal ends the process.
class WorkingFile {
  public:
    static constexpr const char* kName = "tmpSymLib.$$$";

    // In the directory of directoryPrefix ("" for the current one).
    // expectedSize: about what the run will write; a small run needs no
    // large buffer.
    WorkingFile(const std::string& directoryPrefix, std::size_t expectedSize);
    WorkingFile(const WorkingFile&) = delete;
    WorkingFile& operator=(const WorkingFile&) = delete;

    LineWriter& Writer() noexcept { return writer_; }

    // Puts the complete content in the destination's place, with the old
    // file's owner, group, extended attributes and permission bits where
    // they can be set (a new file gets the mode that the umask allows). When
    // that fails and the destination says so, the content is left as
    // "tmpSymLib.$$$" in the current directory, unless that name is the old
    // file or the file named in keep (the add file); the error goes on.
    void Replace(const Destination& destination, const fs::FileIdentity& keep);

  private:
    // Returns the directory to flush once the new name is in place.
    fs::FileDescriptor PutInPlace(const Destination& destination);
    void CopyIntoPlace(const Destination& destination);
    void KeepContent(const Destination& destination, const fs::FileIdentity& keep) noexcept;

    std::string path_;
    fs::FileDescriptor file_;
    fs::RemovalGuard unfinished_; // until the content is the destination's
    LineWriter writer_;
    bool copiedBeside_ = false; // the working file is left to be removed
};

} // namespace kestrin
