#pragma once

#include "Env.h"
#include "Signals.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a run does with files, built once on the calls of an Env (Env.h).
// Every operation reports failure as an IoError right where it happens.
namespace kestrin::fs {

// Owns a descriptor of an Env. The destructor closes quietly (it runs while
// an error is already on its way); Close() reports.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    FileDescriptor(Env& env, int fd) noexcept : env_(&env), fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int Get() const noexcept { return fd_; }
    bool IsOpen() const noexcept { return fd_ >= 0; }
    void Close();

  private:
    Env* env_ = nullptr;
    int fd_ = -1;
};

// Removes the file it names when it goes, unless told to keep it: for files
// that must not outlive a failed run. Until then the name is also removed if
// the process is ended by a signal (see ProcessSetup.h). The removal is quiet,
// as it runs while an error is on its way. Paths are absolute, so that a
// signal handler finds them whatever the current directory is by then.
class RemovalGuard {
  public:
    explicit RemovalGuard(Env& env, const std::string& absolutePath = {});
    RemovalGuard(const RemovalGuard&) = delete;
    RemovalGuard& operator=(const RemovalGuard&) = delete;
    ~RemovalGuard();
    // The file has another name now, or is wanted.
    void Keep() noexcept;
    // The guard follows the file to a new name. Should even that fail (no
    // memory), the file is removed at once.
    void Follow(const std::string& absolutePath);

  private:
    Env& env_;
    std::string path_;
    int slot_ = -1;
};

// Volume and file id: tells whether two paths name the same file.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t id = 0;
    bool known = false;
    bool operator==(const FileIdentity&) const = default;
};
inline FileIdentity IdentityIn(const FileStatus& status) {
    return {status.volume, status.id, true};
}

FileDescriptor OpenForReading(Env& env, const std::string& path);
// The same for a file that must be a regular one: a directory, a FIFO or a
// device is refused as "Dateizugriff verweigert" without waiting on it.
FileDescriptor OpenRegularForReading(Env& env, const std::string& path);
// Opens an existing file for writing without changing it (no truncation).
FileDescriptor OpenExistingForWriting(Env& env, const std::string& path);
// A directory, to flush its entries later. Not open (and no error) when the
// user may write and search it but not read it.
FileDescriptor OpenDirectoryIfReadable(Env& env, const std::string& path);
FileDescriptor Duplicate(Env& env, int fd);

// Creates a new file named prefix + six random characters; never follows or
// reuses an existing name. path receives the name chosen. A guard, if given,
// takes the name in the same step, so that no signal comes between.
FileDescriptor CreateUnique(Env& env, const std::string& prefix, std::string& path,
                            RemovalGuard* guard = nullptr);

// Reads up to size bytes; 0 means end of file.
std::size_t ReadSome(Env& env, int fd, char* buffer, std::size_t size);
// The same from a given offset, leaving the file's own offset alone.
std::size_t ReadAt(Env& env, int fd, char* buffer, std::size_t size, Offset offset);
void WriteAll(Env& env, int fd, const char* data, std::size_t size);
// Writes of a regular file from now on bypass the page cache (on) or not;
// false when the file or its file system does not allow it. Such writes need
// buffer, size and offset aligned to kDirectAlignment.
bool SetDirect(Env& env, int fd, bool on) noexcept;
// One write of a file set direct: the bytes written, 0 when the file system
// refuses the write as it stands (EINVAL). A short write leaves the rest to
// WriteAll, which reports why.
std::size_t WriteDirect(Env& env, int fd, const char* data, std::size_t size);
void Sync(Env& env, int fd);
// Asks the kernel to start writing a range to disk now, so that a later Sync
// has less left to do. Only a hint: Sync still reports every write failure.
void StartWriteback(Env& env, int fd, Offset offset, Offset length) noexcept;
// Sets the permission bits where the file system keeps modes of its own
// (not FAT, nor a share without Unix extensions): false when the file does
// not have the mode now. Failures that mean more throw.
[[nodiscard]] bool SetModeWherePossible(Env& env, int fd, Mode mode);

// An exclusive advisory lock on the open file (flock). With wait false,
// returns false at once when another holds it; otherwise waits for it.
[[nodiscard]] bool Lock(Env& env, int fd, bool wait);

// What can be carried from one file to another where the system allows it:
// owner and group (the group alone when only that may be set), then every
// extended attribute, access control lists included. What cannot be set is
// left as it is; other failures throw. CopyOwner says what the file has now.
struct OwnerKept {
    bool owner = true;
    bool group = true;
};
OwnerKept CopyOwner(Env& env, int fd, const FileStatus& from);
void CopyExtendedAttributes(Env& env, int from, int to);

FileStatus StatPath(Env& env, const std::string& path);
FileStatus StatOf(Env& env, int fd);
FileIdentity IdentityOf(Env& env, int fd);
// The size of a regular file; none for anything else (a pipe, a device).
std::optional<std::size_t> SizeOf(Env& env, int fd);
// The identity of whatever the name itself is (a link is not followed);
// unknown when nothing has that name.
FileIdentity IdentityOfName(Env& env, const std::string& path);
// The status of the name itself (a link is not followed); none when nothing
// has that name.
std::optional<FileStatus> StatusOfName(Env& env, const std::string& path);
// Fails with IoError unless the effective user may write the file.
void CheckWritable(Env& env, const std::string& path);
// Fails with IoError when the name's directory is sticky and does not let the
// effective user replace it; a name nothing has passes.
void CheckRemovable(Env& env, const std::string& path);
// Fails with IoError when flags of the name itself keep it from being
// replaced whatever the permissions say: a file immutable or append-only
// (chattr +i, +a) or a mount point (a file bound into place, as a
// container's volume); a directory immutable or append-only, in which no
// name can be renamed or replaced. A name nothing has passes.
void CheckNotPinned(Env& env, const std::string& path, bool directory);
// The absolute path of the file that path names, every symbolic link on the
// way resolved; "Dateizugriff verweigert" for a pipe or socket reached by a
// name (/dev/stdout), which has no path of its own.
std::string ResolvePath(Env& env, const std::string& path);
std::string CurrentDirectory(Env& env);

// Moves from over to, replacing to atomically. Returns false when the two lie
// on different file systems; every other failure throws.
[[nodiscard]] bool Rename(Env& env, const std::string& from, const std::string& to);
void Remove(Env& env, const std::string& path);
// Gives the file a second name, prefix + six random characters (path
// receives it, and the guard as CreateUnique's). Returns false where the file
// system has no such names.
[[nodiscard]] bool LinkUnique(Env& env, const std::string& from, const std::string& prefix,
                              std::string& path, RemovalGuard& guard);
// The permission bits a new file gets: 0666 less the creation mask; 0600
// when the mask cannot be read, as no wider access than meant is the safe
// side.
Mode CreationMode(Env& env);

// The names in a directory (no "." or ".." and no hidden names) that are
// directories or, with directories false, regular files, links followed.
// A name that vanishes while it is listed is left out.
std::vector<std::string> ListDirectory(Env& env, const std::string& path, bool directories);
void ChangeDirectory(Env& env, const std::string& path);

// "dir/name" -> "dir/", "name" -> "".
inline std::string DirectoryPrefix(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace kestrin::fs
