#include "LibraryLock.h"

#include "kestrin32/EngineError.h"

#include <cerrno>

namespace kestrin {

LibraryLock::LibraryLock(fs::Env& env, const std::string& path, const std::function<void()>& onWait)
    : env_(env) {
    bool told = false;
    for (;;) {
        path_ = fs::ResolvePath(env_, path);
        file_ = fs::OpenRegularForReading(env_, path_);
        writable_ = fs::FileDescriptor();
        if (!TryLock(false)) {
            if (!told)
                onWait();
            told = true;
            (void)TryLock(true);
        }
        status_ = fs::StatOf(env_, file_.Get());
        // The run we waited for renamed its result over the name: that file is
        // the library now, and the one locked is gone.
        if (fs::IdentityIn(fs::StatPath(env_, path)) == fs::IdentityIn(status_))
            return;
    }
}

bool LibraryLock::TryLock(bool wait) {
    if (writable_.IsOpen())
        return fs::Lock(env_, writable_.Get(), wait);
    try {
        return fs::Lock(env_, file_.Get(), wait);
    } catch (const IoError& error) {
        // NFS gives an exclusive lock only through a descriptor open for writing.
        if (error.Errno() != EBADF)
            throw;
    }
    writable_ = fs::OpenExistingForWriting(env_, path_);
    return fs::Lock(env_, writable_.Get(), wait);
}

} // namespace kestrin
