/*
 * The disk side of Env on a POSIX system with Linux extensions: each override makes the matching
 * system call and reports 0 on success or the errno it left, never throwing, so callers can choose
 * what a failure means. Descriptors are always opened and duplicated close-on-exec. File status is
 * translated into the engine's FileStatus by StatusFrom for every stat variant. SystemEnv hands
 * out one shared instance.
 */
#include "Env.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kestrin::fs {
namespace {

int Result(int returned) noexcept {
    // Calls that return 0 on success and -1 with errno set; any other return also reads errno.
    return returned == 0 ? 0 : errno;
}

int Counted(ssize_t returned, std::size_t& count) noexcept {
    if (returned < 0)
        return errno;
    // Only after a non-negative return is the count trusted and stored.
    count = static_cast<std::size_t>(returned);
    return 0;
}

// A buffer-size query and a fetch, again when the value grew between them.
template <class Query> int Fetched(std::string& out, Query query) {
    for (;;) {
        // A null buffer of size 0 asks only for the needed size.
        const ssize_t size = query(nullptr, 0);
        if (size < 0)
            return errno;
        out.resize(static_cast<std::size_t>(size));
        const ssize_t got = query(out.data(), out.size());
        if (got >= 0) {
            out.resize(static_cast<std::size_t>(got));
            return 0;
        }
        // ERANGE means the value grew after the size query: the loop asks again; any other error
        // ends it.
        if (errno != ERANGE)
            return errno;
    }
}

FileStatus::Kind KindOf(mode_t mode) {
    using Kind = FileStatus::Kind;
    // Regular and directory are tested first; anything no test matches, such as a link seen
    // through lstat, ends as Link or Other.
    if (S_ISREG(mode))
        return Kind::Regular;
    if (S_ISDIR(mode))
        return Kind::Directory;
    if (S_ISFIFO(mode))
        return Kind::Pipe;
    if (S_ISSOCK(mode))
        return Kind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return Kind::Device;
    return S_ISLNK(mode) ? Kind::Link : Kind::Other;
}

int StatusFrom(int returned, const struct stat& from, FileStatus& status) noexcept {
    if (returned != 0)
        return errno;
    // Mode keeps the permission bits with setuid, setgid and sticky; modified is nanoseconds, so 2
    // s and 5 ns give 2000000005.
    status = {.kind = KindOf(from.st_mode),
              .volume = from.st_dev,
              .id = from.st_ino,
              .size = static_cast<std::uint64_t>(from.st_size),
              .links = from.st_nlink,
              .mode = from.st_mode & 07777,
              .owner = from.st_uid,
              .group = from.st_gid,
              .modified = from.st_mtim.tv_sec * 1'000'000'000LL + from.st_mtim.tv_nsec};
    return 0;
}

class Posix final : public Env {
  public:
    int Open(const std::string& path, int flags, int& fd) override {
        // O_CLOEXEC always, so no descriptor leaks into a program this process starts.
        fd = ::open(path.c_str(), ((flags & kForWriting) ? O_WRONLY : O_RDONLY) |
                                      ((flags & kNonBlocking) ? O_NONBLOCK : 0) |
                                      ((flags & kDirectory) ? O_DIRECTORY : 0) | O_CLOEXEC);
        return fd < 0 ? errno : 0;
    }

    int CreateUnique(std::string& pathTemplate, int& fd) override {
        // mkostemp rewrites the trailing XXXXXX of the template in place, so the caller's string
        // then names the created file.
        fd = ::mkostemp(pathTemplate.data(), O_CLOEXEC);
        return fd < 0 ? errno : 0;
    }

    int Duplicate(int fd, int& copy) override {
        // The lowest free number, close-on-exec like every other descriptor here.
        copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        return copy < 0 ? errno : 0;
    }

    int Close(int fd) override { return Result(::close(fd)); }

    int Read(int fd, char* buffer, std::size_t size, std::size_t& got) override {
        return Counted(::read(fd, buffer, size), got);
    }

    int ReadAt(int fd, char* buffer, std::size_t size, Offset offset, std::size_t& got) override {
        return Counted(::pread(fd, buffer, size, offset), got);
    }

    int Write(int fd, const char* data, std::size_t size, std::size_t& written) override {
        return Counted(::write(fd, data, size), written);
    }

    int SetDirect(int fd, bool on) override {
        // A pipe takes O_DIRECT too, as packet mode: only a regular file means it.
        struct stat status {};
        if (::fstat(fd, &status) != 0)
            return errno;
        // A pipe, device or other non-regular file is refused with EINVAL before the flags change.
        if (!S_ISREG(status.st_mode))
            return EINVAL;
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0)
            return errno;
        return Result(::fcntl(fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT));
    }

    int Sync(int fd) override { return Result(::fsync(fd)); }

    int StartWriteback(int fd, Offset offset, Offset length) override {
        // Starts writing the range to disk without waiting for it to finish.
        return Result(::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE));
    }

    int Status(int fd, FileStatus& status) override {
        struct stat from {};
        return StatusFrom(::fstat(fd, &from), from, status);
    }

    int StatusOfPath(const std::string& path, FileStatus& status) override {
        struct stat from {};
        return StatusFrom(::stat(path.c_str(), &from), from, status);
    }

    int StatusOfName(const std::string& path, FileStatus& status) override {
        struct stat from {};
        return StatusFrom(::lstat(path.c_str(), &from), from, status);
    }

    int CheckWritable(const std::string& path) override {
        // AT_EACCESS checks with the effective user and group, the ones that the later write will
        // run under.
        return Result(::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS));
    }

    int CheckRemovable(const std::string& path) override {
        struct stat file {};
        if (::lstat(path.c_str(), &file) != 0)
            return errno;
        const std::size_t slash = path.rfind('/');
        // The directory holding the name: "a/b" gives "a", "/x" gives "/" and "x" gives ".".
        const std::string directory = slash == std::string::npos ? "."
                                      : slash == 0               ? "/"
                                                                 : path.substr(0, slash);
        struct stat parent {};
        if (::stat(directory.c_str(), &parent) != 0)
            return errno;
        // Root stands for the capability that overrides the sticky bit.
        const uid_t user = ::geteuid();
        // In a sticky directory only root, the file's owner or the directory's owner may remove a
        // name; everyone else gets EPERM.
        if ((parent.st_mode & S_ISVTX) == 0 || user == 0 || user == file.st_uid ||
            user == parent.st_uid)
            return 0;
        return EPERM;
    }

    int NameFlags(const std::string& path, unsigned& flags) override {
        struct statx status {};
        // AT_SYMLINK_NOFOLLOW reports on a link itself, not on what it points to.
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, 0, &status) != 0)
            return errno;
        // Only what the file system says it knows counts.
        const auto has = [&](std::uint64_t attribute) {
            return (status.stx_attributes_mask & status.stx_attributes & attribute) != 0;
        };
        flags = (has(STATX_ATTR_APPEND) ? kAppendOnly : 0u) |
                (has(STATX_ATTR_IMMUTABLE) ? kImmutable : 0u) |
                (has(STATX_ATTR_MOUNT_ROOT) ? kMountPoint : 0u);
        return 0;
    }

    int SetMode(int fd, Mode mode) override { return Result(::fchmod(fd, mode)); }

    int SetOwner(int fd, UserId owner, UserId group) override {
        // kUnchanged is fchown's -1.
        return Result(::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)));
    }

    int ListAttributes(int fd, std::string& names) override {
        // flistxattr gives the names as one string of NUL-terminated names.
        return Fetched(names,
                       [fd](char* into, std::size_t size) { return ::flistxattr(fd, into, size); });
    }

    int GetAttribute(int fd, const char* name, std::string& value) override {
        return Fetched(value, [fd, name](char* into, std::size_t size) {
            return ::fgetxattr(fd, name, into, size);
        });
    }

    int SetAttribute(int fd, const char* name, std::string_view value) override {
        return Result(::fsetxattr(fd, name, value.data(), value.size(), 0));
    }

    int Lock(int fd, bool wait) override {
        // Always exclusive; without wait a lock held elsewhere fails at once instead of blocking.
        return Result(::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)));
    }

    int ResolvePath(const std::string& path, std::string& resolved) override {
        // realpath allocates its result with malloc, so std::free releases it on every path out.
        const std::unique_ptr<char, decltype(&std::free)> result(::realpath(path.c_str(), nullptr),
                                                                 &std::free);
        if (!result)
            return errno;
        resolved = result.get();
        return 0;
    }

    int CurrentDirectory(std::string& path) override {
        const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        if (!cwd)
            return errno;
        path = cwd.get();
        return 0;
    }

    int ChangeDirectory(const std::string& path) override { return Result(::chdir(path.c_str())); }

    int Rename(const std::string& from, const std::string& to) override {
        return Result(::rename(from.c_str(), to.c_str()));
    }

    int Remove(const std::string& path) override { return Result(::unlink(path.c_str())); }

    int Link(const std::string& from, const std::string& to) override {
        return Result(::link(from.c_str(), to.c_str()));
    }

    int ListDirectory(const std::string& path, std::vector<std::string>& names) override {
        // closedir runs however the listing ends.
        const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(path.c_str()), ::closedir);
        if (!stream)
            return errno;
        std::vector<std::string> found;
        // readdir returns null both at the end and on error; errno, cleared before each call,
        // tells them apart.
        errno = 0;
        while (const dirent* entry = ::readdir(stream.get())) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                found.emplace_back(entry->d_name);
            errno = 0;
        }
        if (errno != 0)
            return errno;
        names = std::move(found);
        return 0;
    }

    int CreationMask(Mode& mask) override {
        // umask(2) can only read the mask by setting it, which races every
        // thread that creates a file meanwhile; the kernel shows it here
        // instead (since Linux 4.7).
        FILE* status = std::fopen("/proc/self/status", "re");
        if (status == nullptr)
            return errno;
        char line[256];
        // Stays ENOENT when no Umask line is found.
        int error = ENOENT;
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned value = 0;
            // The mask is octal in that line, such as "Umask:\t0022", which gives 022.
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = value & 0777;
                error = 0;
                break;
            }
        }
        std::fclose(status);
        return error;
    }

    // Files on disk stay after this process ends.
    bool FilesOutliveProcess() const noexcept override { return true; }
};

} // namespace

Env& SystemEnv() noexcept {
    // One instance, made on first use; C++ makes that first construction thread-safe.
    static Posix env;
    return env;
}

} // namespace kestrin::fs
