#include "FileSystem.h"

#include "EngineError.h"

#ifdef KESTRIN32_FAULT_INJECTION
#include "FaultInjection.h"
#endif

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace kestrin::fs {
namespace {

[[noreturn]] void Fail() {
    throw IoError::FromErrno(errno);
}

#ifdef KESTRIN32_FAULT_INJECTION
template <class Call> auto Sys(Operation operation, Call call) -> decltype(call()) {
    if (const int injected = faults::Take(operation)) {
        if (operation == Operation::Close)
            call(); // a failed close still releases the descriptor
        errno = injected;
        return -1;
    }
    return call();
}
#define KESTRIN32_SYS(operation, call) Sys(Operation::operation, [&] { return call; })
#else
#define KESTRIN32_SYS(operation, call) (call)
#endif

} // namespace

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

void FileDescriptor::Close() {
    if (fd_ < 0)
        return;
    // The descriptor is gone after close() whatever it returns.
    const int fd = std::exchange(fd_, -1);
    const int result = KESTRIN32_SYS(Close, ::close(fd));
    if (result != 0 && errno != EINTR)
        Fail();
}

RemovalGuard::~RemovalGuard() {
    if (!path_.empty())
        ::unlink(path_.c_str());
}

FileDescriptor OpenForReading(const std::string& path) {
    const int fd = KESTRIN32_SYS(Open, ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd < 0)
        Fail();
    return FileDescriptor(fd);
}

FileDescriptor OpenRegularForReading(const std::string& path) {
    // Non-blocking, so that a FIFO without a writer does not hang the open.
    const int fd = KESTRIN32_SYS(Open, ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd < 0)
        Fail();
    FileDescriptor file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        Fail();
    if (S_ISDIR(st.st_mode))
        throw IoError::FromErrno(EISDIR);
    if (!S_ISREG(st.st_mode))
        throw IoError::FromErrno(EACCES);
    return file;
}

FileDescriptor CreateUnique(const std::string& prefix, std::string& path) {
    std::string name = prefix + "XXXXXX";
    const int fd = KESTRIN32_SYS(Create, ::mkostemp(name.data(), O_CLOEXEC));
    if (fd < 0)
        Fail();
    path = std::move(name);
    return FileDescriptor(fd);
}

std::size_t ReadSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = KESTRIN32_SYS(Read, ::read(fd, buffer, size));
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            Fail();
    }
}

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = KESTRIN32_SYS(Write, ::write(fd, data, size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail();
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void Sync(int fd) {
    if (KESTRIN32_SYS(Sync, ::fsync(fd)) != 0)
        Fail();
}

void StartWriteback(int fd, off_t offset, off_t length) noexcept {
    // Some file systems refuse the hint (EINVAL, ESPIPE); nothing is lost then.
    (void)::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

void SyncDirectoryOf(const std::string& path) {
    const std::string prefix = DirectoryPrefix(path);
    const std::string dir = prefix.empty() ? "." : prefix;
    FileDescriptor fd(
        KESTRIN32_SYS(SyncDirectory, ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!fd.IsOpen())
        Fail();
    Sync(fd.Get());
    fd.Close();
}

void SetMode(int fd, mode_t mode) {
    if (KESTRIN32_SYS(Chmod, ::fchmod(fd, mode)) != 0)
        Fail();
}

struct stat StatPath(const std::string& path) {
    struct stat st {};
    if (KESTRIN32_SYS(Stat, ::stat(path.c_str(), &st)) != 0)
        Fail();
    return st;
}

FileIdentity IdentityOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        Fail();
    return {st.st_dev, st.st_ino, true};
}

std::size_t SizeOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        Fail();
    return S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
}

FileIdentity IdentityOfName(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return {};
        Fail();
    }
    return {st.st_dev, st.st_ino, true};
}

void CheckWritable(const std::string& path) {
    if (KESTRIN32_SYS(Access, ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS)) != 0)
        Fail();
}

bool Rename(const std::string& from, const std::string& to) {
    if (KESTRIN32_SYS(Rename, ::rename(from.c_str(), to.c_str())) == 0)
        return true;
    if (errno == EXDEV)
        return false;
    Fail();
}

void Remove(const std::string& path) {
    if (KESTRIN32_SYS(Remove, ::unlink(path.c_str())) != 0)
        Fail();
}

std::string DirectoryPrefix(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace kestrin::fs
