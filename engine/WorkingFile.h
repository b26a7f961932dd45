#pragma once

#include "FileSystem.h"
#include "LibraryLock.h"
#include "LineWriter.h"

#include <string>

namespace kestrin {

// The run's output, written under a name of its own in the current directory,
// so that no other run and no existing file ("tmpSymLib.$$$", a link, the
// library, the add file) is ever written into. Finished, it is flushed and
// renamed over the library: the library is always either untouched or wholly
// replaced. A working file that did not reach the library is removed when
// this object goes, or when a signal ends the process.
class WorkingFile {
  public:
    static constexpr const char* kName = "tmpSymLib.$$$";

    // expectedSize: about what the run will write; a small run needs no
    // large buffer.
    explicit WorkingFile(std::size_t expectedSize);
    WorkingFile(const WorkingFile&) = delete;
    WorkingFile& operator=(const WorkingFile&) = delete;

    LineWriter& Writer() noexcept { return writer_; }

    // Puts the complete content in the place of the locked library, with the
    // library's owner, group, extended attributes and permission bits where
    // they can be set. When that fails, the content is left as "tmpSymLib.$$$"
    // in the current directory, unless that name is the library or the file
    // named in keep (the add file); the error goes on.
    void ReplaceLibrary(const LibraryLock& library, const fs::FileIdentity& keep);

  private:
    // Returns the directory to flush once the new name is in place.
    fs::FileDescriptor PutInPlace(const LibraryLock& library);
    void CopyIntoPlace(const LibraryLock& library);
    void KeepContent(const LibraryLock& library, const fs::FileIdentity& keep) noexcept;

    std::string path_;
    fs::FileDescriptor file_;
    fs::RemovalGuard unfinished_; // until the content is the library's
    LineWriter writer_;
    bool copiedBeside_ = false; // the working file is left to be removed
};

} // namespace kestrin
