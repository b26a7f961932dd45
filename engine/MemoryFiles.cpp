/*
 * The whole file layer kept in memory: every file sits in one process-wide map from a bare name to
 * a shared File, and each descriptor number maps to an Open entry holding that File and a read
 * offset. Every path is reduced by NameOf to a single name, so nothing exists outside one flat
 * directory. Several names and descriptors can point at one File, so a file outlives its names
 * while open. Failures are thrown as IoError from an errno value, as the disk layer's would be.
 * The memory namespace lets a test seed files, read results back and reset everything between
 * runs.
 */
#include "MemoryFiles.h"

#include "FileSystem.h"
#include "kestrin32/EngineError.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

namespace kestrin::fs {
namespace {

// Paths may carry this prefix; ResolvePath and CurrentDirectory also hand it back.
constexpr const char* kDirectory = "/memory";

struct File {
    std::string bytes;
    mode_t mode = S_IFREG | 0644;
    // Set from nextInode when the file is made, so two distinct files never share one.
    ino_t inode = 0;
};

struct Open {
    // The File is shared, so a file removed or renamed while open still reads and writes through
    // this entry.
    std::shared_ptr<File> file; // null for the directory
    std::size_t offset = 0;
};

std::map<std::string, std::shared_ptr<File>> files;
// Descriptor number to open entry; erasing an entry is the whole of closing it.
std::map<int, Open> open;
// Counts up and never back, not even in Clear, so a closed number is never handed out again.
int nextDescriptor = 3;
ino_t nextInode = 1;
// Suffix for CreateUnique and LinkUnique: prefix "t" gives "t0", then "t1".
unsigned nextUnique = 0;

[[noreturn]] void Fail(int error) {
    throw IoError::FromErrno(error);
}

// Names inside the one directory: "x", "./x" and "/memory/x" are the same.
std::string NameOf(const std::string& path) {
    // "/memory/a" becomes "a", "././a" becomes "a"; "d/a" or "" fail with ENOENT, since there are
    // no subdirectories.
    std::string name = path;
    if (name.starts_with(kDirectory + std::string("/")))
        name = name.substr(std::strlen(kDirectory) + 1);
    while (name.starts_with("./"))
        name = name.substr(2);
    if (name.empty() || name.find('/') != std::string::npos)
        Fail(ENOENT);
    return name;
}

std::shared_ptr<File> Find(const std::string& path) {
    const auto it = files.find(NameOf(path));
    if (it == files.end())
        Fail(ENOENT);
    return it->second;
}

Open& Get(int fd) {
    const auto it = open.find(fd);
    if (it == open.end())
        Fail(EBADF);
    return it->second;
}

// A fresh descriptor always starts reading at offset 0.
FileDescriptor Opened(std::shared_ptr<File> file) {
    const int fd = nextDescriptor++;
    open[fd] = {std::move(file), 0};
    return FileDescriptor(fd);
}

std::shared_ptr<File> NewFile(std::string bytes = {}) {
    auto file = std::make_shared<File>();
    file->bytes = std::move(bytes);
    file->inode = nextInode++;
    return file;
}

// Device 1 and one link for every file, even one reached by two names through LinkUnique.
struct stat StatusOf(const File& file) {
    struct stat st {};
    st.st_dev = 1;
    st.st_ino = file.inode;
    st.st_mode = file.mode;
    st.st_nlink = 1;
    st.st_size = static_cast<off_t>(file.bytes.size());
    return st;
}

} // namespace

namespace memory {

void Put(const std::string& name, std::string bytes) {
    // Replaces any file of that name with a new one and a new inode; descriptors open on the old
    // one keep it.
    files[NameOf(name)] = NewFile(std::move(bytes));
}

std::optional<std::string> Get(const std::string& name) {
    const auto it = files.find(NameOf(name));
    if (it == files.end())
        return std::nullopt;
    // A copy of the bytes, so later writes do not change what the caller holds.
    return it->second->bytes;
}

void Clear() {
    // Files still open through a FileDescriptor lose their entry here; that descriptor's later
    // erase finds nothing.
    files.clear();
    open.clear();
}

int OpenCount() {
    return static_cast<int>(open.size());
}

} // namespace memory

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            open.erase(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0)
        open.erase(fd_);
}

void FileDescriptor::Close() {
    if (fd_ >= 0)
        open.erase(std::exchange(fd_, -1));
}

RemovalGuard::RemovalGuard(const std::string& path) : path_(path) {}

RemovalGuard::~RemovalGuard() {
    // Keep empties path_, which turns this erase off; Follow points it at the file's new name.
    if (!path_.empty())
        files.erase(NameOf(path_));
}

void RemovalGuard::Keep() noexcept {
    path_.clear();
}

void RemovalGuard::Follow(const std::string& path) {
    path_ = path;
}

SignalsHeld::SignalsHeld() noexcept : previous_() {}
SignalsHeld::~SignalsHeld() = default;

FileDescriptor OpenForReading(const std::string& path) {
    return Opened(Find(path));
}

FileDescriptor OpenRegularForReading(const std::string& path) {
    return Opened(Find(path));
}

FileDescriptor OpenExistingForWriting(const std::string& path) {
    return Opened(Find(path));
}

FileDescriptor OpenDirectoryIfReadable(const std::string&) {
    // Any path opens the one directory, as an entry with no File.
    return Opened(nullptr);
}

FileDescriptor Duplicate(int fd) {
    // Shares the File but keeps its own offset, which starts at 0.
    return Opened(Get(fd).file);
}

FileDescriptor CreateUnique(const std::string& prefix, std::string& path) {
    path = prefix + std::to_string(nextUnique++);
    // An existing file of the same name is replaced by the new empty one.
    files[NameOf(path)] = NewFile();
    return Opened(files[NameOf(path)]);
}

std::size_t ReadSome(int fd, char* buffer, std::size_t size) {
    Open& file = Get(fd);
    const std::string& bytes = file.file->bytes;
    // Offset past the end leaves n at 0: with 5 bytes and offset 7, min(5, 7) is 5 and 5 - 5 is 0.
    const std::size_t n = std::min(size, bytes.size() - std::min(bytes.size(), file.offset));
    std::memcpy(buffer, bytes.data() + file.offset, n);
    file.offset += n;
    return n;
}

std::size_t ReadAt(int fd, char* buffer, std::size_t size, off_t offset) {
    const std::string& bytes = Get(fd).file->bytes;
    // Reads from a given offset and leaves the descriptor's own offset as it was.
    const auto from = std::min(bytes.size(), static_cast<std::size_t>(offset));
    const std::size_t n = std::min(size, bytes.size() - from);
    std::memcpy(buffer, bytes.data() + from, n);
    return n;
}

void WriteAll(int fd, const char* data, std::size_t size) {
    Open& file = Get(fd);
    // Always appends, whatever the offset, as a file opened for appending would.
    file.file->bytes.append(data, size);
}

void Sync(int fd) {
    (void)Get(fd);
}

void StartWriteback(int, off_t, off_t) noexcept {}

bool SetDirect(int, bool) noexcept {
    // There is no page cache to go past: direct writing is never on.
    return false;
}

std::size_t WriteDirect(int fd, const char* data, std::size_t size) {
    // Everything is written in one call, so the count is always the full size.
    WriteAll(fd, data, size);
    return size;
}

void SetMode(int fd, mode_t mode) {
    Open& file = Get(fd);
    file.file->mode = S_IFREG | mode;
}

bool Lock(int fd, bool) {
    (void)Get(fd);
    return true;
}

void CopyOwner(int, const struct stat&) {}
void CopyExtendedAttributes(int, int) {}

struct stat StatPath(const std::string& path) {
    return StatusOf(*Find(path));
}

struct stat StatOf(int fd) {
    return StatusOf(*Get(fd).file);
}

FileIdentity IdentityOf(int fd) {
    return {1, Get(fd).file->inode, true};
}

std::optional<std::size_t> SizeOf(int fd) {
    return Get(fd).file->bytes.size();
}

FileIdentity IdentityOfName(const std::string& path) {
    const auto it = files.find(NameOf(path));
    if (it == files.end())
        return {};
    return {1, it->second->inode, true};
}

void CheckWritable(const std::string& path) {
    (void)Find(path);
}

std::string ResolvePath(const std::string& path) {
    (void)Find(path);
    return kDirectory + std::string("/") + NameOf(path);
}

std::string CurrentDirectory() {
    return kDirectory;
}

bool Rename(const std::string& from, const std::string& to) {
    // Find runs first, so a missing source throws before any name is erased; an existing target is
    // replaced.
    auto file = Find(from);
    files.erase(NameOf(from));
    files[NameOf(to)] = std::move(file);
    return true;
}

void Remove(const std::string& path) {
    if (files.erase(NameOf(path)) == 0)
        Fail(ENOENT);
}

bool LinkUnique(const std::string& from, const std::string& prefix, std::string& path) {
    path = prefix + std::to_string(nextUnique++);
    // A second name for the same File, as a hard link: a write through one shows through the
    // other.
    files[NameOf(path)] = Find(from);
    return true;
}

mode_t CreationMode() {
    return 0644;
}

std::vector<std::string> ListDirectory(const std::string&, bool directories) {
    std::vector<std::string> names;
    // There are no subdirectories, so a request for them lists nothing; files come out in the
    // map's sorted order.
    if (!directories)
        for (const auto& [name, file] : files)
            names.push_back(name);
    return names;
}

void ChangeDirectory(const std::string& path) {
    // Only the exact directory name is accepted; "." or "/memory/" fail with ENOENT.
    if (path != kDirectory)
        Fail(ENOENT);
}

} // namespace kestrin::fs
