/*
 * Keeps a whole file tree in memory as shared Nodes and serves every Env call from it under one
 * mutex, answering with errno values as a POSIX system would. A directory owns its entries by name
 * and points back at its parent weakly. A file's Node is shared among its hard links, which links
 * counts. Lookup walks a path from the root or the current directory, following symbolic links,
 * and returns the parent, the last name and the node that each path call starts from. Descriptors
 * map small numbers to OpenFile records holding a node, an access mode and an offset. PutFile,
 * GetFile and the Make calls let a test set up files and read them back directly.
 */
#include "MemoryEnv.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace testing_support {
namespace {

// The longest name, as Linux's file systems take it (mingw has no NAME_MAX).
constexpr std::size_t kNameMax = 255;

using kestrin::fs::FileStatus;
using kestrin::fs::Mode;
using kestrin::fs::Offset;
using kestrin::fs::UserId;

// A node's type, kept beside its permission bits as POSIX keeps it; the same
// on every system these files are held on.
constexpr Mode kTypeBits = 0170000;
constexpr Mode kDirectoryType = 0040000;
constexpr Mode kRegularType = 0100000;
constexpr Mode kPipeType = 0010000;
constexpr Mode kLinkType = 0120000;
// The set-user and set-group bits, and the group's execute bit, which SetOwner consults before
// clearing set-group.
constexpr Mode kSetUser = 04000, kSetGroup = 02000, kGroupRuns = 0010;
bool IsDirectory(Mode mode) {
    return (mode & kTypeBits) == kDirectoryType;
}
bool IsRegular(Mode mode) {
    return (mode & kTypeBits) == kRegularType;
}
bool IsLink(Mode mode) {
    return (mode & kTypeBits) == kLinkType;
}

// How a descriptor was opened.
enum Access { kRead = 1, kWrite = 2, kReadWrite = kRead | kWrite };

// Lookup fails with ELOOP on the 41st link followed within one path.
constexpr int kMaxLinks = 40; // as Linux follows them

// The address, the length and the file offset must each be a multiple of kDirectAlignment.
bool Aligned(const void* data, std::size_t size, std::size_t offset) {
    // As strict as the door allows: what is aligned here is on every disk.
    constexpr std::size_t kUnit = kestrin::fs::kDirectAlignment;
    return reinterpret_cast<std::uintptr_t>(data) % kUnit == 0 && size % kUnit == 0 &&
           offset % kUnit == 0;
}

} // namespace

struct MemoryEnv::Node {
    Mode mode = 0; // type and permission bits
    UserId owner = 0;
    UserId group = 0;
    // Shared by every node created under one directory tree. MountOtherFileSystem starts a new
    // device, and Rename and Link refuse to cross devices with EXDEV.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Directories start at 2 and files at 1. Link raises the count, while Remove and an
    // overwriting Rename lower it. A node stays alive while any entry or descriptor still holds
    // it.
    std::uint64_t links = 0;
    // Fill reports this counter as the modified time, so a later write always shows a larger
    // value.
    std::uint64_t changes = 0; // writes so far: the time of the last one
    std::string bytes;         // a file's, a link's target
    std::map<std::string, std::shared_ptr<Node>, std::less<>> entries; // a directory's
    // Weak, so a parent and its children do not own each other. The root's parent is empty, which
    // makes PathOf return "/" and keeps ".." at the root.
    std::weak_ptr<Node> parent;                                        // a directory's
    std::string name; // a directory's, in its parent
    std::map<std::string, std::string, std::less<>> attributes;
    // The OpenFile that holds this node's lock. A duplicate shares that OpenFile, and with it the
    // lock.
    const OpenFile* lockedBy = nullptr;
};

// Shared through shared_ptr by every descriptor that Duplicate made from one open, so the offset
// and the lock go with every copy.
struct MemoryEnv::OpenFile {
    std::shared_ptr<Node> node;
    int access = kRead;
    // Read and Write move the offset; ReadAt leaves it where it is.
    std::size_t offset = 0;
    bool direct = false;

    OpenFile(std::shared_ptr<Node> opened, int mode) : node(std::move(opened)), access(mode) {}
    // Not copyable: lockedBy points at this very object.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    // A lock belongs to the open file and goes with its last descriptor.
    ~OpenFile() {
        if (node->lockedBy == this)
            node->lockedBy = nullptr;
    }
    bool Readable() const { return (access & kRead) != 0; }
    bool Writable() const { return (access & kWrite) != 0; }
};

// Where a path leads: the directory holding its last name, that name, and
// the node of that name (none when nothing has it).
struct MemoryEnv::Found {
    int error = 0;
    std::shared_ptr<Node> parent = nullptr;
    std::string name = {};
    std::shared_ptr<Node> node = nullptr;
};

// The root has no parent and starts as the current directory, on a device of its own.
MemoryEnv::MemoryEnv() : root_(std::make_shared<Node>()) {
    root_->mode = kDirectoryType | 0755;
    root_->device = nextDevice_++;
    root_->inode = nextInode_++;
    root_->links = 2;
    cwd_ = root_;
}

MemoryEnv::~MemoryEnv() {
    descriptors_.clear(); // before the nodes they point into
}

// Returns the node that path names. A missing last name is not an error: the parent and the name
// come back so that a caller can create it. When followLast is false, a link in the last place is
// returned itself, unless a trailing slash asks for a directory.
MemoryEnv::Found MemoryEnv::Lookup(const std::string& path, bool followLast) const {
    if (path.empty())
        return {ENOENT};
    const auto itself = [](const std::shared_ptr<Node>& directory) {
        return Found{0, directory->parent.lock(), directory->name, directory};
    };
    std::shared_ptr<Node> at = path.front() == '/' ? root_ : cwd_;
    std::string expanded; // the rest of the path once a link is met
    std::string_view rest = path;
    int links = 0;
    for (;;) {
        while (rest.starts_with('/'))
            rest.remove_prefix(1);
        if (rest.empty())
            return itself(at);
        const std::string_view name = rest.substr(0, rest.find('/'));
        rest.remove_prefix(name.size());
        // The name is the last one when only slashes remain after it.
        const bool last = rest.find_first_not_of('/') == std::string_view::npos;
        // "a/b/" with b a regular file fails with ENOTDIR.
        const bool mustBeDirectory = last && !rest.empty(); // a slash at the end
        // Checked before each name is looked up, so a path that goes through a regular file fails
        // with ENOTDIR.
        if (!IsDirectory(at->mode))
            return {ENOTDIR};
        // A "." or ".." in the last place ends the loop on the directory it reaches, so "a/."
        // returns a itself, with a's parent and name. At the root, ".." stays at the root.
        if (name == "." || name == "..") {
            if (name == "..")
                at = at->parent.lock() ? at->parent.lock() : root_;
            continue;
        }
        if (name.size() > kNameMax)
            return {ENAMETOOLONG};
        const auto entry = at->entries.find(name);
        if (entry == at->entries.end()) {
            if (last)
                return {0, at, std::string(name), nullptr};
            return {ENOENT};
        }
        const std::shared_ptr<Node>& node = entry->second;
        if (IsLink(node->mode) && (!last || followLast || mustBeDirectory)) {
            if (++links > kMaxLinks)
                return {ELOOP};
            // The link's target is put in front of the rest of the path. A relative target goes on
            // from the directory that holds the link; an absolute one starts again at the root.
            // expanded owns the text that rest views.
            std::string target = node->bytes;
            target += rest;
            expanded = std::move(target);
            rest = expanded;
            if (expanded.starts_with('/'))
                at = root_;
            continue;
        }
        if (last) {
            if (mustBeDirectory && !IsDirectory(node->mode))
                return {ENOTDIR};
            return {0, at, std::string(name), node};
        }
        at = node;
    }
}

// Builds the path by walking up the parent chain: root, then "tmp", then "x" gives "/tmp/x".
std::string MemoryEnv::PathOf(const Node& directory) {
    const std::shared_ptr<Node> parent = directory.parent.lock();
    if (!parent)
        return "/";
    const std::string above = PathOf(*parent);
    return (above == "/" ? above : above + "/") + directory.name;
}

// A new node takes its directory's device and a fresh inode, with owner and group 0.
std::shared_ptr<MemoryEnv::Node> MemoryEnv::NewNode(Mode mode, const Node& directory) {
    auto node = std::make_shared<Node>();
    node->mode = mode;
    node->device = directory.device;
    node->inode = nextInode_++;
    node->links = 1;
    return node;
}

// For setting up tests: throws instead of returning an errno. The last name is not followed, so a
// link already at path counts as existing. ownDevice takes effect only for directories.
void MemoryEnv::Add(const std::string& path, Mode mode, std::string bytes, bool ownDevice) {
    const std::lock_guard lock(mutex_);
    const Found found = Lookup(path, false);
    if (found.error != 0 || !found.parent)
        throw std::runtime_error("no directory for " + path);
    if (found.node)
        throw std::runtime_error(path + " exists");
    std::shared_ptr<Node> node = NewNode(mode, *found.parent);
    node->bytes = std::move(bytes);
    if (IsDirectory(mode)) {
        node->links = 2;
        node->parent = found.parent;
        node->name = found.name;
        if (ownDevice)
            node->device = nextDevice_++;
    }
    found.parent->entries[found.name] = std::move(node);
}

// Follows links and overwrites a regular file in place, keeping its mode. Anything else goes to
// Add, which throws if a node of another type is already there. The lock is released first because
// Add takes the same mutex, and a std::mutex cannot be locked twice by one thread.
void MemoryEnv::PutFile(const std::string& path, std::string bytes) {
    {
        const std::lock_guard lock(mutex_);
        const Found found = Lookup(path, true);
        if (found.node && IsRegular(found.node->mode)) {
            found.node->bytes = std::move(bytes);
            return;
        }
    }
    // With a mask of 022, a new file gets 0666 & ~022 = 0644.
    Add(path, kRegularType | (0666 & ~mask_), std::move(bytes));
}

std::optional<std::string> MemoryEnv::GetFile(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    const Found found = Lookup(path, true);
    if (!found.node || !IsRegular(found.node->mode))
        return std::nullopt;
    return found.node->bytes;
}

void MemoryEnv::MakeDirectory(const std::string& path) {
    Add(path, kDirectoryType | (0777 & ~mask_), {});
}

void MemoryEnv::MakeFifo(const std::string& path) {
    Add(path, kPipeType | (0666 & ~mask_), {});
}

void MemoryEnv::MakeSymlink(const std::string& target, const std::string& path) {
    // A link always gets 0777, whatever the mask.
    Add(path, kLinkType | 0777, target);
}

void MemoryEnv::MountOtherFileSystem(const std::string& path) {
    Add(path, kDirectoryType | 0755, {}, true);
}

void MemoryEnv::SetCreationMask(Mode mask) {
    const std::lock_guard lock(mutex_);
    // Only the permission bits of the mask are kept.
    mask_ = mask & 0777;
}

int MemoryEnv::OpenCount() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(descriptors_.size());
}

MemoryEnv::OpenFile* MemoryEnv::Descriptor(int fd) const {
    const auto it = descriptors_.find(fd);
    return it == descriptors_.end() ? nullptr : it->second.get();
}

// Numbers start at 3, past the three standard streams. With 3 and 5 open, the next number is 4.
int MemoryEnv::NewDescriptor(std::shared_ptr<OpenFile> file) {
    // The lowest free number, as the system gives.
    int fd = 3;
    while (descriptors_.contains(fd))
        ++fd;
    descriptors_[fd] = std::move(file);
    return fd;
}

// The mode is reported without its type bits.
void MemoryEnv::Fill(const Node& node, FileStatus& status) {
    const Mode type = node.mode & kTypeBits;
    status = {.kind = type == kDirectoryType ? FileStatus::Kind::Directory
                      : type == kRegularType ? FileStatus::Kind::Regular
                      : type == kPipeType    ? FileStatus::Kind::Pipe
                      : type == kLinkType    ? FileStatus::Kind::Link
                                             : FileStatus::Kind::Other,
              .volume = node.device,
              .id = node.inode,
              .size = node.bytes.size(),
              .links = node.links,
              .mode = node.mode & 07777,
              .owner = node.owner,
              .group = node.group,
              .modified = static_cast<std::int64_t>(node.changes)};
}

int MemoryEnv::Open(const std::string& path, int flags, int& fd) {
    const std::lock_guard lock(mutex_);
    // Only kForWriting, kNonBlocking and kDirectory are accepted.
    if ((flags &
         ~(kestrin::fs::kForWriting | kestrin::fs::kNonBlocking | kestrin::fs::kDirectory)) != 0)
        return EINVAL; // no run asks for others: a new use must come here first
    const Found found = Lookup(path, true);
    if (found.error != 0)
        return found.error;
    if (!found.node)
        return ENOENT;
    const Mode type = found.node->mode & kTypeBits;
    // An open with kForWriting is write-only; Open never gives read-write access.
    const int access = (flags & kestrin::fs::kForWriting) ? kWrite : kRead;
    if ((flags & kestrin::fs::kDirectory) != 0 && type != kDirectoryType)
        return ENOTDIR;
    if (type == kDirectoryType && access != kRead)
        return EISDIR;
    // A blocking open would wait forever, so it fails with EDEADLK. A non-blocking open for
    // writing fails with ENXIO, since no reader is ever there.
    if (type == kPipeType) {
        // Nothing here ever opens the other end.
        if ((flags & kestrin::fs::kNonBlocking) == 0)
            return EDEADLK;
        if (access != kRead)
            return ENXIO;
    }
    fd = NewDescriptor(std::make_shared<OpenFile>(found.node, access));
    return 0;
}

// The template must end in six X's. The last name is not followed. With no parent (the path names
// a directory itself, such as the root), the call fails with EEXIST.
int MemoryEnv::CreateUnique(std::string& pathTemplate, int& fd) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::lock_guard lock(mutex_);
    if (!pathTemplate.ends_with("XXXXXX"))
        return EINVAL;
    const Found found = Lookup(pathTemplate, false);
    if (found.error != 0)
        return found.error;
    if (!found.parent)
        return EEXIST;
    std::string name = found.name;
    do {
        // The counter is multiplied into n, and n is read out as six base-62 digits, lowest first,
        // one per letter. A counter of 0 gives n of 0 and the letters aaaaaa. The loop tries again
        // while the name is taken.
        unsigned n = nextUnique_++ * 2654435761u; // scattered, as random names are
        for (std::size_t i = name.size() - 6; i < name.size(); ++i, n /= 62)
            name[i] = kLetters[n % 62];
    } while (found.parent->entries.contains(name));
    // The new file is read-write for its owner only, less the mask.
    std::shared_ptr<Node> node = NewNode(kRegularType | (0600 & ~mask_), *found.parent);
    found.parent->entries[name] = node;
    // Only the six letters are written back into the template, in place of the X's at its end.
    pathTemplate.replace(pathTemplate.size() - 6, 6, name.substr(name.size() - 6));
    fd = NewDescriptor(std::make_shared<OpenFile>(std::move(node), kReadWrite));
    return 0;
}

int MemoryEnv::Duplicate(int fd, int& copy) {
    const std::lock_guard lock(mutex_);
    const auto it = descriptors_.find(fd);
    if (it == descriptors_.end())
        return EBADF;
    // Both numbers share one OpenFile, so the offset and the lock are shared too.
    copy = NewDescriptor(it->second);
    return 0;
}

int MemoryEnv::Close(int fd) {
    const std::lock_guard lock(mutex_);
    // Erasing drops this number's reference. The OpenFile, and any lock it holds, goes away only
    // with its last descriptor.
    return descriptors_.erase(fd) == 1 ? 0 : EBADF;
}

int MemoryEnv::Read(int fd, char* buffer, std::size_t size, std::size_t& got) {
    const std::lock_guard lock(mutex_);
    OpenFile* file = Descriptor(fd);
    if (!file || !file->Readable())
        return EBADF;
    const Mode type = file->node->mode & kTypeBits;
    if (type == kDirectoryType)
        return EISDIR;
    if (file->direct && !Aligned(buffer, size, file->offset))
        return EINVAL;
    const std::string& bytes = file->node->bytes;
    // A pipe always reads 0 bytes (end of file), since no writer ever exists. Past the end nothing
    // is read. With a size of 10, an offset of 8 and 5 bytes asked, got is 2.
    got =
        type == kPipeType ? 0 : std::min(size, bytes.size() - std::min(bytes.size(), file->offset));
    std::memcpy(buffer, bytes.data() + std::min(bytes.size(), file->offset), got);
    file->offset += got;
    return 0;
}

int MemoryEnv::ReadAt(int fd, char* buffer, std::size_t size, Offset offset, std::size_t& got) {
    const std::lock_guard lock(mutex_);
    OpenFile* file = Descriptor(fd);
    if (!file || !file->Readable())
        return EBADF;
    const Mode type = file->node->mode & kTypeBits;
    if (type == kDirectoryType)
        return EISDIR;
    if (type == kPipeType)
        return ESPIPE;
    // A negative offset is refused before it is converted to size_t.
    if (offset < 0)
        return EINVAL;
    const auto from = static_cast<std::size_t>(offset);
    if (file->direct && !Aligned(buffer, size, from))
        return EINVAL;
    const std::string& bytes = file->node->bytes;
    got = std::min(size, bytes.size() - std::min(bytes.size(), from));
    std::memcpy(buffer, bytes.data() + std::min(bytes.size(), from), got);
    return 0;
}

int MemoryEnv::Write(int fd, const char* data, std::size_t size, std::size_t& written) {
    const std::lock_guard lock(mutex_);
    OpenFile* file = Descriptor(fd);
    if (!file || !file->Writable())
        return EBADF;
    if (file->direct && !Aligned(data, size, file->offset))
        return EINVAL;
    std::string& bytes = file->node->bytes;
    // A write past the end first fills the gap with zero bytes.
    if (bytes.size() < file->offset + size)
        bytes.resize(file->offset + size);
    std::memcpy(bytes.data() + file->offset, data, size);
    file->offset += size;
    ++file->node->changes;
    written = size;
    return 0;
}

int MemoryEnv::SetDirect(int fd, bool on) {
    const std::lock_guard lock(mutex_);
    OpenFile* file = Descriptor(fd);
    if (!file)
        return EBADF;
    // Direct mode is accepted on regular files only.
    if (!IsRegular(file->node->mode))
        return EINVAL;
    file->direct = on;
    return 0;
}

int MemoryEnv::Sync(int fd) {
    const std::lock_guard lock(mutex_);
    // There is nothing to flush, so any valid descriptor succeeds.
    return Descriptor(fd) ? 0 : EBADF;
}

int MemoryEnv::StartWriteback(int fd, Offset, Offset) {
    const std::lock_guard lock(mutex_);
    const OpenFile* file = Descriptor(fd);
    if (!file)
        return EBADF;
    // Only regular files accept a writeback; other types give ESPIPE.
    return IsRegular(file->node->mode) ? 0 : ESPIPE;
}

int MemoryEnv::Status(int fd, FileStatus& status) {
    const std::lock_guard lock(mutex_);
    const OpenFile* file = Descriptor(fd);
    if (!file)
        return EBADF;
    Fill(*file->node, status);
    return 0;
}

int MemoryEnv::StatusOfPath(const std::string& path, FileStatus& status) {
    return StatusAt(path, true, status);
}

int MemoryEnv::StatusOfName(const std::string& path, FileStatus& status) {
    return StatusAt(path, false, status);
}

int MemoryEnv::StatusAt(const std::string& path, bool followLast, FileStatus& status) {
    const std::lock_guard lock(mutex_);
    const Found found = Lookup(path, followLast);
    if (found.error != 0)
        return found.error;
    if (!found.node)
        return ENOENT;
    Fill(*found.node, status);
    return 0;
}

// There are no permissions here, so only existence is checked, following the last link.
int MemoryEnv::CheckWritable(const std::string& path) {
    FileStatus status;
    return StatusAt(path, true, status);
}

// No users here: every name there is may be removed.
int MemoryEnv::CheckRemovable(const std::string& path) {
    FileStatus status;
    return StatusAt(path, false, status);
}

int MemoryEnv::NameFlags(const std::string& path, unsigned& flags) {
    // Files in memory have no such flags.
    FileStatus status;
    if (const int error = StatusAt(path, false, status))
        return error;
    flags = 0;
    return 0;
}

int MemoryEnv::SetMode(int fd, Mode mode) {
    const std::lock_guard lock(mutex_);
    const OpenFile* file = Descriptor(fd);
    if (!file)
        return EBADF;
    // The type bits always stay as they were.
    file->node->mode = (file->node->mode & kTypeBits) | (mode & 07777);
    return 0;
}

int MemoryEnv::SetOwner(int fd, UserId owner, UserId group) {
    const std::lock_guard lock(mutex_);
    const OpenFile* file = Descriptor(fd);
    if (!file)
        return EBADF;
    Node& node = *file->node;
    // kUnchanged leaves that id as it is.
    if (owner != kestrin::fs::kUnchanged)
        node.owner = owner;
    if (group != kestrin::fs::kUnchanged)
        node.group = group;
    // As the system does, even for root: a new owner must not inherit the
    // right to run as the old one.
    if (!IsDirectory(node.mode)) {
        node.mode &= ~kSetUser;
        // Set-group is cleared only when the group's execute bit is set.
        if ((node.mode & kGroupRuns) != 0)
            node.mode &= ~kSetGroup;
    }
    return 0;
}

// Each name is followed by a NUL, in the map's sorted order, as in "user.a\0user.b\0".
int MemoryEnv::ListAttributes(int fd, std::string& names) {
    const std::lock_guard lock(mutex_);
    const OpenFile* file = Descriptor(fd);
    if (!file)
        return EBADF;
    names.clear();
    for (const auto& [name, value] : file->node->attributes) {
        names += name;
        names += '\0';
    }
    return 0;
}

int MemoryEnv::GetAttribute(int fd, const char* name, std::string& value) {
    const std::lock_guard lock(mutex_);
    const OpenFile* file = Descriptor(fd);
    if (!file)
        return EBADF;
    const auto it = file->node->attributes.find(name);
    if (it == file->node->attributes.end())
        return ENODATA;
    value = it->second;
    return 0;
}

int MemoryEnv::SetAttribute(int fd, const char* name, std::string_view value) {
    const std::lock_guard lock(mutex_);
    const OpenFile* file = Descriptor(fd);
    if (!file)
        return EBADF;
    const std::string_view key(name);
    // Only names in these four namespaces are accepted.
    if (!key.starts_with("user.") && !key.starts_with("trusted.") &&
        !key.starts_with("security.") && !key.starts_with("system."))
        return EOPNOTSUPP;
    file->node->attributes[std::string(key)] = value;
    return 0;
}

// The OpenFile that holds the lock may lock it again. Any other OpenFile on the node conflicts,
// even within this one Env. A waiting lock returns EDEADLK instead of blocking.
int MemoryEnv::Lock(int fd, bool wait) {
    const std::lock_guard lock(mutex_);
    const OpenFile* file = Descriptor(fd);
    if (!file)
        return EBADF;
    Node& node = *file->node;
    if (node.lockedBy != nullptr && node.lockedBy != file)
        return wait ? EDEADLK : EWOULDBLOCK;
    node.lockedBy = file;
    return 0;
}

// A directory gets the path of its own parent chain. Anything else gets its parent's path plus its
// name, so "/a/../b" resolves to "/b", and a link resolves to its target.
int MemoryEnv::ResolvePath(const std::string& path, std::string& resolved) {
    const std::lock_guard lock(mutex_);
    const Found found = Lookup(path, true);
    if (found.error != 0)
        return found.error;
    if (!found.node)
        return ENOENT;
    if (IsDirectory(found.node->mode)) {
        resolved = PathOf(*found.node);
        return 0;
    }
    const std::string directory = PathOf(*found.parent);
    resolved = (directory == "/" ? directory : directory + "/") + found.name;
    return 0;
}

int MemoryEnv::CurrentDirectory(std::string& path) {
    const std::lock_guard lock(mutex_);
    path = PathOf(*cwd_);
    return 0;
}

int MemoryEnv::ChangeDirectory(const std::string& path) {
    const std::lock_guard lock(mutex_);
    const Found found = Lookup(path, true);
    if (found.error != 0)
        return found.error;
    if (!found.node)
        return ENOENT;
    if (!IsDirectory(found.node->mode))
        return ENOTDIR;
    cwd_ = found.node;
    return 0;
}

// Neither name is followed, so a link is renamed as itself. Two names for one node succeed without
// a change. Devices are compared on the parents. Moving "/a" to "/a/b/c" fails with EINVAL. An
// overwritten target loses one link.
int MemoryEnv::Rename(const std::string& from, const std::string& to) {
    const std::lock_guard lock(mutex_);
    const Found source = Lookup(from, false);
    if (source.error != 0)
        return source.error;
    if (!source.node)
        return ENOENT;
    const Found target = Lookup(to, false);
    if (target.error != 0)
        return target.error;
    if (!source.parent || !target.parent)
        return EBUSY; // the root
    if (source.node == target.node)
        return 0;
    if (source.parent->device != target.parent->device)
        return EXDEV;
    const bool directory = IsDirectory(source.node->mode);
    if (target.node) {
        if (directory && !IsDirectory(target.node->mode))
            return ENOTDIR;
        if (!directory && IsDirectory(target.node->mode))
            return EISDIR;
        if (directory && !target.node->entries.empty())
            return ENOTEMPTY;
    }
    if (directory)
        for (std::shared_ptr<Node> up = target.parent; up; up = up->parent.lock())
            if (up == source.node)
                return EINVAL; // into itself
    const std::shared_ptr<Node> moved = source.node;
    if (target.node)
        --target.node->links;
    source.parent->entries.erase(source.name);
    target.parent->entries[target.name] = moved;
    // Only directories keep a parent and a name, for PathOf and "..".
    if (directory) {
        moved->parent = target.parent;
        moved->name = target.name;
    }
    return 0;
}

// Directories are refused with EISDIR. A removed file stays readable through any descriptor still
// open on it.
int MemoryEnv::Remove(const std::string& path) {
    const std::lock_guard lock(mutex_);
    const Found found = Lookup(path, false);
    if (found.error != 0)
        return found.error;
    if (!found.node)
        return ENOENT;
    if (IsDirectory(found.node->mode))
        return EISDIR;
    --found.node->links;
    found.parent->entries.erase(found.name);
    return 0;
}

// The source is not followed, so linking a symbolic link makes a second name for the link itself.
int MemoryEnv::Link(const std::string& from, const std::string& to) {
    const std::lock_guard lock(mutex_);
    const Found source = Lookup(from, false);
    if (source.error != 0)
        return source.error;
    if (!source.node)
        return ENOENT;
    if (IsDirectory(source.node->mode))
        return EPERM;
    const Found target = Lookup(to, false);
    if (target.error != 0)
        return target.error;
    if (target.node || !target.parent)
        return EEXIST;
    if (source.parent->device != target.parent->device)
        return EXDEV;
    ++source.node->links;
    target.parent->entries[target.name] = source.node;
    return 0;
}

// The names come back sorted, without "." or "..".
int MemoryEnv::ListDirectory(const std::string& path, std::vector<std::string>& names) {
    const std::lock_guard lock(mutex_);
    const Found found = Lookup(path, true);
    if (found.error != 0)
        return found.error;
    if (!found.node)
        return ENOENT;
    if (!IsDirectory(found.node->mode))
        return ENOTDIR;
    names.clear();
    for (const auto& [name, node] : found.node->entries)
        names.push_back(name);
    return 0;
}

int MemoryEnv::CreationMask(Mode& mask) {
    const std::lock_guard lock(mutex_);
    mask = mask_;
    return 0;
}

} // namespace testing_support
