#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The one door to the files. Everything the program asks of the system about
// files goes through an Env: the system's own (SystemEnv(), from PosixEnv.cpp
// or WindowsEnv.cpp as the build chooses), files held in memory
// for fuzzing and the conformance suite, or a wrapper that makes chosen calls
// fail. FileSystem.h builds every operation of a run on these calls once, so
// what it makes of an error cannot differ between them.
//
// Every call returns 0, or an errno value for what went wrong, and then has
// changed nothing (a close, which releases the descriptor anyway, aside).
// A system with numbers of its own gives the errno value that means the same
// where there is one, else one of its own numbers above kSystemError.
// Descriptors are an Env's own numbers; names are UTF-8 where the system
// takes other characters.
namespace kestrin::fs {

using Offset = std::int64_t;
using Mode = std::uint32_t; // permission bits as chmod(2) takes them, 07777
using UserId = std::uint32_t;
inline constexpr UserId kUnchanged = 0xFFFFFFFFu; // an owner or group left as it is
inline constexpr int kSystemError = 1 << 20;      // below: errno values
// What a write past the page cache needs: buffer, size and offset each a
// whole number of the disk's logical blocks, 512 or 4096 bytes; a multiple
// of 4096 is one on every disk.
inline constexpr std::size_t kDirectAlignment = 4096;

// What the file layer asks of a file's status, whatever the system.
struct FileStatus {
    enum class Kind { Regular, Directory, Pipe, Socket, Device, Link, Other };
    Kind kind = Kind::Other;
    std::uint64_t volume = 0; // with id, tells files apart
    std::uint64_t id = 0;
    std::uint64_t size = 0;
    std::uint64_t links = 1;
    Mode mode = 0;
    UserId owner = 0;
    UserId group = 0;
    std::int64_t modified = 0; // in nanoseconds, the epoch the system's
};

// How Env::Open opens: for reading or for writing, and with these.
enum OpenFlags : int {
    kForReading = 0,
    kForWriting = 1,
    kNonBlocking = 2, // a FIFO without writer does not hold the open up
    kDirectory = 4,   // anything but a directory fails (ENOTDIR)
};

class Env {
  public:
    virtual ~Env() = default;

    // flags: OpenFlags; never creates. Descriptors are not inherited by
    // programs started meanwhile.
    virtual int Open(const std::string& path, int flags, int& fd) = 0;
    // pathTemplate ends in "XXXXXX", which is replaced by a name no file has;
    // the new file is open for reading and writing.
    virtual int CreateUnique(std::string& pathTemplate, int& fd) = 0;
    // A second descriptor of the same open file (offset and lock shared).
    virtual int Duplicate(int fd, int& copy) = 0;
    // The descriptor is released whatever the result.
    virtual int Close(int fd) = 0;

    virtual int Read(int fd, char* buffer, std::size_t size, std::size_t& got) = 0;
    // At offset, leaving the descriptor's own offset alone.
    virtual int ReadAt(int fd, char* buffer, std::size_t size, Offset offset, std::size_t& got) = 0;
    // May write fewer bytes than asked.
    virtual int Write(int fd, const char* data, std::size_t size, std::size_t& written) = 0;
    // Writes past the page cache (on) or not; EINVAL where the file or its
    // file system does not allow it (anything but a regular file). Such a
    // write not aligned to kDirectAlignment may fail with EINVAL.
    virtual int SetDirect(int fd, bool on) = 0;
    virtual int Sync(int fd) = 0;
    // A hint to start writing a range to disk now.
    virtual int StartWriteback(int fd, Offset offset, Offset length) = 0;

    virtual int Status(int fd, FileStatus& status) = 0;
    // Links followed.
    virtual int StatusOfPath(const std::string& path, FileStatus& status) = 0;
    // Of the name itself: a link is not followed.
    virtual int StatusOfName(const std::string& path, FileStatus& status) = 0;
    // 0 when the effective user may write the file.
    virtual int CheckWritable(const std::string& path) = 0;
    // 0 when a sticky directory (as /tmp) lets the effective user remove or
    // replace the name (a link is not followed): the user owns it or the
    // directory, or is privileged; EPERM when it does not. Whether the
    // directory may be written at all is CheckWritable's.
    virtual int CheckRemovable(const std::string& path) = 0;
    // What of the name itself (a link is not followed) keeps it from being
    // replaced, renamed or removed whatever the permissions say: the bits
    // below; none where the file system knows no such flags.
    enum NameFlag : unsigned { kAppendOnly = 1, kImmutable = 2, kMountPoint = 4 };
    virtual int NameFlags(const std::string& path, unsigned& flags) = 0;
    virtual int SetMode(int fd, Mode mode) = 0;
    // kUnchanged leaves the owner or the group as it is.
    virtual int SetOwner(int fd, UserId owner, UserId group) = 0;
    // The names of the file's extended attributes, each ended by a NUL.
    virtual int ListAttributes(int fd, std::string& names) = 0;
    virtual int GetAttribute(int fd, const char* name, std::string& value) = 0;
    virtual int SetAttribute(int fd, const char* name, std::string_view value) = 0;
    // An exclusive lock of the open file (flock); without wait EWOULDBLOCK
    // when another open file holds it.
    virtual int Lock(int fd, bool wait) = 0;

    // The absolute path, every symbolic link on the way resolved.
    virtual int ResolvePath(const std::string& path, std::string& resolved) = 0;
    virtual int CurrentDirectory(std::string& path) = 0;
    virtual int ChangeDirectory(const std::string& path) = 0;
    // Replaces to atomically; EXDEV when the two lie on different file systems.
    virtual int Rename(const std::string& from, const std::string& to) = 0;
    virtual int Remove(const std::string& path) = 0;
    // A second name; EEXIST when to exists.
    virtual int Link(const std::string& from, const std::string& to) = 0;
    // Every name in the directory but "." and "..", in no particular order.
    virtual int ListDirectory(const std::string& path, std::vector<std::string>& names) = 0;
    // The mask that takes permission bits from a new file, read without
    // changing it.
    virtual int CreationMask(Mode& mask) = 0;

    // Whether the files outlive the process, so that a signal ending it must
    // remove a run's half-made ones (see TemporaryFiles.h).
    virtual bool FilesOutliveProcess() const noexcept = 0;
};

// The system's files, whichever system the build is for. Lives as long as
// the process.
Env& SystemEnv() noexcept;

} // namespace kestrin::fs
