#pragma once

#include "FileSystem.h"
#include "LineWriter.h"

#include <string>

namespace kestrin {

// The run's output. It is written under a fresh name in the current directory,
// so an existing "tmpSymLib.$$$" (a link, the library, the add file) is never
// written into. Finished, it is flushed to disk and named "tmpSymLib.$$$", then
// renamed over the library: the library is always either untouched or wholly
// replaced. A working file that did not reach that name is removed when this
// object goes.
class WorkingFile {
  public:
    static constexpr const char* kName = "tmpSymLib.$$$";

    WorkingFile();
    WorkingFile(const WorkingFile&) = delete;
    WorkingFile& operator=(const WorkingFile&) = delete;

    LineWriter& Writer() noexcept { return writer_; }

    // Puts the complete content in the library's place, keeping the library's
    // permission bits. A file named in keep (the add file) is not replaced by
    // "tmpSymLib.$$$" on the way.
    void ReplaceLibrary(const std::string& libraryPath, const fs::FileIdentity& keep);

  private:
    void CopyIntoPlace(const std::string& from, const std::string& libraryPath, mode_t mode);

    std::string path_;
    fs::FileDescriptor file_;
    fs::RemovalGuard unfinished_; // until the content has its well-known name
    LineWriter writer_;
};

} // namespace kestrin
