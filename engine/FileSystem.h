#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <sys/types.h>

// The engine's only door to the operating system. Every call reports failure
// as an IoError right where it happens.
namespace kestrin::fs {

// Owns a file descriptor. The destructor closes quietly (it runs while an
// error is already on its way); Close() reports.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int Get() const noexcept { return fd_; }
    bool IsOpen() const noexcept { return fd_ >= 0; }
    void Close();

  private:
    int fd_ = -1;
};

// Removes the file it names when it goes, unless told to keep it: for files
// that must not outlive a failed run. The removal is quiet, as it runs while
// an error is on its way.
class RemovalGuard {
  public:
    explicit RemovalGuard(std::string path) : path_(std::move(path)) {}
    RemovalGuard(const RemovalGuard&) = delete;
    RemovalGuard& operator=(const RemovalGuard&) = delete;
    ~RemovalGuard();
    void Keep() noexcept { path_.clear(); }

  private:
    std::string path_;
};

// Device and inode: tells whether two paths name the same file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
    bool operator==(const FileIdentity&) const = default;
};

FileDescriptor OpenForReading(const std::string& path);
// The same for a file that must be a regular one: a directory, a FIFO or a
// device is refused as "Dateizugriff verweigert" without waiting on it.
FileDescriptor OpenRegularForReading(const std::string& path);

// Creates a new file named prefix + six random characters; never follows or
// reuses an existing name. path receives the name chosen.
FileDescriptor CreateUnique(const std::string& prefix, std::string& path);

// Reads up to size bytes; 0 means end of file.
std::size_t ReadSome(int fd, char* buffer, std::size_t size);
void WriteAll(int fd, const char* data, std::size_t size);
void Sync(int fd);
// Asks the kernel to start writing a range to disk now, so that a later Sync
// has less left to do. Only a hint: Sync still reports every write failure.
void StartWriteback(int fd, off_t offset, off_t length) noexcept;
void SyncDirectoryOf(const std::string& path);
void SetMode(int fd, mode_t mode);

struct stat StatPath(const std::string& path);
FileIdentity IdentityOf(int fd);
// The size of a regular file; 0 for anything else (a pipe, a device).
std::size_t SizeOf(int fd);
// The identity of whatever the name itself is (a link is not followed);
// unknown when nothing has that name.
FileIdentity IdentityOfName(const std::string& path);
// Fails with IoError unless the effective user may write the file.
void CheckWritable(const std::string& path);

// Moves from over to, replacing to atomically. Returns false when the two lie
// on different file systems; every other failure throws.
bool Rename(const std::string& from, const std::string& to);
void Remove(const std::string& path);

// "dir/name" -> "dir/", "name" -> "".
std::string DirectoryPrefix(const std::string& path);

} // namespace kestrin::fs
