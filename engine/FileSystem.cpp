#include "FileSystem.h"

#include "kestrin32/EngineError.h"

#ifdef KESTRIN32_FAULT_INJECTION
#include "FaultInjection.h"
#endif

#include "TemporaryFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <memory>
#include <random>
#include <sys/file.h>
#include <sys/xattr.h>
#include <type_traits>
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
        if constexpr (std::is_pointer_v<decltype(call())>)
            return nullptr;
        else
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

RemovalGuard::RemovalGuard(const std::string& path) {
    Follow(path);
}

RemovalGuard::~RemovalGuard() {
    if (!path_.empty())
        ::unlink(path_.c_str());
    temporary::Forget(slot_);
}

void RemovalGuard::Keep() noexcept {
    temporary::Forget(std::exchange(slot_, -1));
    path_.clear();
}

void RemovalGuard::Follow(const std::string& path) {
    Keep();
    if (path.empty())
        return;
    // Absolute, so that a signal handler finds it whatever the current
    // directory is by then.
    path_ = path.starts_with('/') ? path : CurrentDirectory() + "/" + path;
    slot_ = temporary::Register(path_.c_str());
}

SignalsHeld::SignalsHeld() noexcept {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, &previous_);
}

SignalsHeld::~SignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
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

FileDescriptor OpenExistingForWriting(const std::string& path) {
    const int fd = KESTRIN32_SYS(Open, ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd < 0)
        Fail();
    return FileDescriptor(fd);
}

FileDescriptor OpenDirectoryIfReadable(const std::string& path) {
    const int fd =
        KESTRIN32_SYS(OpenDirectory, ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd < 0 && errno != EACCES)
        Fail();
    return FileDescriptor(fd);
}

FileDescriptor Duplicate(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        Fail();
    return FileDescriptor(copy);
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

std::size_t ReadAt(int fd, char* buffer, std::size_t size, off_t offset) {
    for (;;) {
        const ssize_t n = KESTRIN32_SYS(Read, ::pread(fd, buffer, size, offset));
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

bool SetDirect(int fd, bool on) noexcept {
    struct stat status {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    return ::fcntl(fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

std::size_t WriteDirect(int fd, const char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = KESTRIN32_SYS(Write, ::write(fd, data, size));
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINVAL)
            return 0;
        if (errno != EINTR)
            Fail();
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

void SetMode(int fd, mode_t mode) {
    if (KESTRIN32_SYS(Chmod, ::fchmod(fd, mode)) != 0)
        Fail();
}

bool Lock(int fd, bool wait) {
    for (;;) {
        if (KESTRIN32_SYS(Lock, ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB))) == 0)
            return true;
        if (errno == EWOULDBLOCK && !wait)
            return false;
        if (errno != EINTR)
            Fail();
    }
}

namespace {

// Failures that mean "this cannot be carried over here", not "the disk failed".
bool CannotBeSet(int error) {
    return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EINVAL;
}

} // namespace

void CopyOwner(int fd, const struct stat& from) {
    const struct stat now = StatOf(fd);
    if (now.st_uid == from.st_uid && now.st_gid == from.st_gid)
        return;
    if (KESTRIN32_SYS(Chown, ::fchown(fd, from.st_uid, from.st_gid)) == 0)
        return;
    if (!CannotBeSet(errno))
        Fail();
    // A member of the file's group may still give the file that group.
    if (now.st_gid != from.st_gid &&
        KESTRIN32_SYS(Chown, ::fchown(fd, static_cast<uid_t>(-1), from.st_gid)) != 0 &&
        !CannotBeSet(errno))
        Fail();
}

void CopyExtendedAttributes(int from, int to) {
    std::string names;
    for (;;) {
        const ssize_t size = KESTRIN32_SYS(Attributes, ::flistxattr(from, nullptr, 0));
        if (size < 0) {
            if (CannotBeSet(errno))
                return;
            Fail();
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(from, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) // ERANGE: the list grew meanwhile
            Fail();
    }
    std::string value;
    // The list is names, each ended by a NUL.
    std::size_t end = 0;
    for (std::size_t at = 0; at < names.size(); at = end + 1) {
        end = names.find('\0', at);
        if (end == std::string::npos)
            break;
        const char* name = names.c_str() + at;
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0)
            continue; // gone meanwhile, or not ours to read
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got < 0)
            continue;
        if (KESTRIN32_SYS(Attributes, ::fsetxattr(to, name, value.data(),
                                                  static_cast<std::size_t>(got), 0)) != 0 &&
            !CannotBeSet(errno))
            Fail();
    }
}

struct stat StatPath(const std::string& path) {
    struct stat st {};
    if (KESTRIN32_SYS(Stat, ::stat(path.c_str(), &st)) != 0)
        Fail();
    return st;
}

struct stat StatOf(int fd) {
    struct stat st {};
    if (KESTRIN32_SYS(Stat, ::fstat(fd, &st)) != 0)
        Fail();
    return st;
}

FileIdentity IdentityOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        Fail();
    return {st.st_dev, st.st_ino, true};
}

std::optional<std::size_t> SizeOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        Fail();
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::size_t>(st.st_size);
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

std::string ResolvePath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(
        KESTRIN32_SYS(Resolve, ::realpath(path.c_str(), nullptr)), &std::free);
    if (!resolved)
        Fail();
    return resolved.get();
}

std::string CurrentDirectory() {
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd)
        Fail();
    return cwd.get();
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

bool LinkUnique(const std::string& from, const std::string& prefix, std::string& path) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        if (KESTRIN32_SYS(Link, ::link(from.c_str(), name.c_str())) == 0) {
            path = std::move(name);
            return true;
        }
        if (errno == EEXIST)
            continue;
        if (errno == EPERM || errno == EMLINK || errno == ENOTSUP || errno == EOPNOTSUPP ||
            errno == EXDEV)
            return false;
        Fail();
    }
    Fail();
}

mode_t CreationMode() {
    // The only way to read the umask is to set it; it is set back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

std::vector<std::string> ListDirectory(const std::string& path, bool directories) {
    std::unique_ptr<DIR, int (*)(DIR*)> stream(
        KESTRIN32_SYS(ListDirectory, ::opendir(path.c_str())), ::closedir);
    if (!stream)
        Fail();
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(stream.get())) {
        struct stat st {};
        if (entry->d_name[0] != '.' &&
            ::fstatat(::dirfd(stream.get()), entry->d_name, &st, 0) == 0 &&
            (directories ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)))
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    if (errno != 0)
        Fail();
    return names;
}

void ChangeDirectory(const std::string& path) {
    if (KESTRIN32_SYS(ChangeDirectory, ::chdir(path.c_str())) != 0)
        Fail();
}

} // namespace kestrin::fs
