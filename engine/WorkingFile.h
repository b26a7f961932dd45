#pragma once

#include "FileSystem.h"
#include "LineWriter.h"
#include "kestrin32/RunServices.h"

#include <string>

namespace kestrin {

// Where a run's content goes, and what is there now.
struct Destination {
    enum class Kind {
        // The library itself. A failed replace leaves the complete content as
        // "tmpSymLib.$$$" in the current directory, where the working file is.
        Library,
        // Another file takes the result; the library is only read, so a
        // failed replace loses nothing. The working file lies beside it.
        OtherFile,
    };
    Kind kind = Kind::Library;
    std::string path; // absolute, links resolved
    // The file there now, open (for the library a descriptor of its own
    // beside the lock's); not open when there is none.
    fs::FileDescriptor old;
    fs::FileStatus status;    // of old
    std::string backupSuffix; // non-empty: the old file stays under path plus this
};

// The run's output, written under a name of its own, so that no other run and
// no existing file ("tmpSymLib.$$$", a link, the library, the add file) is
// ever written into. Finished, it is flushed and renamed over its
// destination: that file is always either untouched or wholly replaced. A
// working file that did not reach its destination is removed when this
// object goes, or when a signal ends the process.
class WorkingFile {
  public:
    static constexpr const char* kName = kKeptContentName;

    // Where the destination's kind says. expectedSize: about what the run
    // will write; a small run needs no large buffer and no second thread.
    WorkingFile(fs::Env& env, const Destination& destination, std::size_t expectedSize);
    WorkingFile(const WorkingFile&) = delete;
    WorkingFile& operator=(const WorkingFile&) = delete;

    LineWriter& Writer() noexcept { return writer_; }

    // What a dry run checks, so that it fails where the run would and with
    // the same error, writing nothing: that the working file can be made...
    static void CheckCreatable(fs::Env& env, const Destination& destination);
    // ...and that it can take the destination's place, the backup included.
    static void CheckReplaceable(fs::Env& env, const Destination& destination);

    // Puts the complete content in the destination's place, with the old
    // file's owner, group, extended attributes and permission bits where
    // they can be set (a new file gets the mode that the umask allows). When
    // that fails and the destination says so, the content is left as
    // "tmpSymLib.$$$" in the current directory, unless that name is the old
    // file or the file named in keep (the add file); the error goes on.
    // destination: the one the working file was made for.
    void Replace(const Destination& destination, const fs::FileIdentity& keep);
    // After a failed Replace: the content is waiting as "tmpSymLib.$$$".
    bool ContentKept() const noexcept { return contentKept_; }
    // After Replace: what of the old file the new one has; where its file
    // system takes no owner or mode, what it gives.
    struct Carried {
        fs::OwnerKept owner;
        bool mode = true;
    };
    Carried CarriedOver() const noexcept { return carried_; }

  private:
    // Returns the directory to flush once the new name is in place.
    fs::FileDescriptor PutInPlace(const Destination& destination);
    void CopyIntoPlace(const Destination& destination);
    void KeepContent(const Destination& destination, const fs::FileIdentity& keep) noexcept;

    fs::Env& env_;
    std::string path_;            // absolute
    fs::RemovalGuard unfinished_; // until the content is the destination's
    fs::FileDescriptor file_;
    // After unfinished_ and file_, so that it goes first: its thread is
    // joined, with any write still under way, before the descriptor is
    // closed and the file removed.
    LineWriter writer_;
    bool copiedBeside_ = false; // the working file is left to be removed
    bool contentKept_ = false;
    Carried carried_;
    // The working file lies on another file system than the destination's
    // directory: its content is copied beside the destination instead.
    const bool copyBeside_;
};

} // namespace kestrin
