#include "LibraryLock.h"

#include "kestrin32/EngineError.h"

#include <cerrno>

namespace kestrin {

LibraryLock::LibraryLock(const std::string& path, const std::function<void()>& onWait) {
    bool told = false;
    for (;;) {
        path_ = fs::ResolvePath(path);
        file_ = fs::OpenRegularForReading(path_);
        writable_ = fs::FileDescriptor();
        if (!TryLock(false)) {
            if (!told)
                onWait();
            told = true;
            (void)TryLock(true);
        }
        status_ = fs::StatOf(file_.Get());
        // The run we waited for renamed its result over the name: that file is
        // the library now, and the one locked is gone.
        const struct stat now = fs::StatPath(path);
        if (now.st_dev == status_.st_dev && now.st_ino == status_.st_ino)
            return;
    }
}

bool LibraryLock::TryLock(bool wait) {
    if (writable_.IsOpen())
        return fs::Lock(writable_.Get(), wait);
    try {
        return fs::Lock(file_.Get(), wait);
    } catch (const IoError& error) {
        // NFS gives an exclusive lock only through a descriptor open for writing.
        if (error.Code() != EBADF)
            throw;
    }
    writable_ = fs::OpenExistingForWriting(path_);
    return fs::Lock(writable_.Get(), wait);
}

} // namespace kestrin
