#include "MemoryEnv.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>

namespace testing_support {
namespace {

// What writes past the page cache need of buffer, size and offset on a disk
// of 512-byte sectors.
constexpr std::size_t kDirectBlock = 512;
constexpr int kMaxLinks = 40; // as Linux follows them

bool Aligned(const void* data, std::size_t size, std::size_t offset) {
    return reinterpret_cast<std::uintptr_t>(data) % kDirectBlock == 0 && size % kDirectBlock == 0 &&
           offset % kDirectBlock == 0;
}

} // namespace

struct MemoryEnv::Node {
    mode_t mode = 0; // type and permission bits
    uid_t owner = 0;
    gid_t group = 0;
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0;
    std::string bytes;                                                 // a file's, a link's target
    std::map<std::string, std::shared_ptr<Node>, std::less<>> entries; // a directory's
    std::weak_ptr<Node> parent;                                        // a directory's
    std::string name; // a directory's, in its parent
    std::map<std::string, std::string, std::less<>> attributes;
    const OpenFile* lockedBy = nullptr;
};

struct MemoryEnv::OpenFile {
    std::shared_ptr<Node> node;
    int access = O_RDONLY;
    std::size_t offset = 0;
    bool direct = false;

    OpenFile(std::shared_ptr<Node> opened, int mode) : node(std::move(opened)), access(mode) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    // A lock belongs to the open file and goes with its last descriptor.
    ~OpenFile() {
        if (node->lockedBy == this)
            node->lockedBy = nullptr;
    }
    bool Readable() const { return access == O_RDONLY || access == O_RDWR; }
    bool Writable() const { return access == O_WRONLY || access == O_RDWR; }
};

// Where a path leads: the directory holding its last name, that name, and
// the node of that name (none when nothing has it).
struct MemoryEnv::Found {
    int error = 0;
    std::shared_ptr<Node> parent = nullptr;
    std::string name = {};
    std::shared_ptr<Node> node = nullptr;
};

MemoryEnv::MemoryEnv() : root_(std::make_shared<Node>()) {
    root_->mode = S_IFDIR | 0755;
    root_->device = nextDevice_++;
    root_->inode = nextInode_++;
    root_->links = 2;
    cwd_ = root_;
}

MemoryEnv::~MemoryEnv() {
    descriptors_.clear(); // before the nodes they point into
}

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
        const bool last = rest.find_first_not_of('/') == std::string_view::npos;
        const bool mustBeDirectory = last && !rest.empty(); // a slash at the end
        if (!S_ISDIR(at->mode))
            return {ENOTDIR};
        if (name == "." || name == "..") {
            if (name == "..")
                at = at->parent.lock() ? at->parent.lock() : root_;
            continue;
        }
        if (name.size() > NAME_MAX)
            return {ENAMETOOLONG};
        const auto entry = at->entries.find(name);
        if (entry == at->entries.end()) {
            if (last)
                return {0, at, std::string(name), nullptr};
            return {ENOENT};
        }
        const std::shared_ptr<Node>& node = entry->second;
        if (S_ISLNK(node->mode) && (!last || followLast || mustBeDirectory)) {
            if (++links > kMaxLinks)
                return {ELOOP};
            std::string target = node->bytes;
            target += rest;
            expanded = std::move(target);
            rest = expanded;
            if (expanded.starts_with('/'))
                at = root_;
            continue;
        }
        if (last) {
            if (mustBeDirectory && !S_ISDIR(node->mode))
                return {ENOTDIR};
            return {0, at, std::string(name), node};
        }
        at = node;
    }
}

std::string MemoryEnv::PathOf(const Node& directory) {
    const std::shared_ptr<Node> parent = directory.parent.lock();
    if (!parent)
        return "/";
    const std::string above = PathOf(*parent);
    return (above == "/" ? above : above + "/") + directory.name;
}

std::shared_ptr<MemoryEnv::Node> MemoryEnv::NewNode(mode_t mode, const Node& directory) {
    auto node = std::make_shared<Node>();
    node->mode = mode;
    node->device = directory.device;
    node->inode = nextInode_++;
    node->links = 1;
    return node;
}

void MemoryEnv::Add(const std::string& path, mode_t mode, std::string bytes, bool ownDevice) {
    const std::lock_guard lock(mutex_);
    const Found found = Lookup(path, false);
    if (found.error != 0 || !found.parent)
        throw std::runtime_error("no directory for " + path);
    if (found.node)
        throw std::runtime_error(path + " exists");
    std::shared_ptr<Node> node = NewNode(mode, *found.parent);
    node->bytes = std::move(bytes);
    if (S_ISDIR(mode)) {
        node->links = 2;
        node->parent = found.parent;
        node->name = found.name;
        if (ownDevice)
            node->device = nextDevice_++;
    }
    found.parent->entries[found.name] = std::move(node);
}

void MemoryEnv::PutFile(const std::string& path, std::string bytes) {
    {
        const std::lock_guard lock(mutex_);
        const Found found = Lookup(path, true);
        if (found.node && S_ISREG(found.node->mode)) {
            found.node->bytes = std::move(bytes);
            return;
        }
    }
    Add(path, S_IFREG | (0666 & ~mask_), std::move(bytes));
}

std::optional<std::string> MemoryEnv::GetFile(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    const Found found = Lookup(path, true);
    if (!found.node || !S_ISREG(found.node->mode))
        return std::nullopt;
    return found.node->bytes;
}

void MemoryEnv::MakeDirectory(const std::string& path) {
    Add(path, S_IFDIR | (0777 & ~mask_), {});
}

void MemoryEnv::MakeFifo(const std::string& path) {
    Add(path, S_IFIFO | (0666 & ~mask_), {});
}

void MemoryEnv::MakeSymlink(const std::string& target, const std::string& path) {
    Add(path, S_IFLNK | 0777, target);
}

void MemoryEnv::MountOtherFileSystem(const std::string& path) {
    Add(path, S_IFDIR | 0755, {}, true);
}

void MemoryEnv::SetCreationMask(mode_t mask) {
    const std::lock_guard lock(mutex_);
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

int MemoryEnv::NewDescriptor(std::shared_ptr<OpenFile> file) {
    // The lowest free number, as the system gives.
    int fd = 3;
    while (descriptors_.contains(fd))
        ++fd;
    descriptors_[fd] = std::move(file);
    return fd;
}

void MemoryEnv::Fill(const Node& node, struct stat& status) {
    status = {};
    status.st_dev = node.device;
    status.st_ino = node.inode;
    status.st_mode = node.mode;
    status.st_nlink = node.links;
    status.st_uid = node.owner;
    status.st_gid = node.group;
    status.st_size = static_cast<off_t>(node.bytes.size());
    status.st_blksize = 4096;
    status.st_blocks = static_cast<blkcnt_t>((node.bytes.size() + 511) / 512);
}

int MemoryEnv::Open(const std::string& path, int flags, int& fd) {
    const std::lock_guard lock(mutex_);
    if ((flags & (O_CREAT | O_TRUNC | O_APPEND)) != 0)
        return EINVAL; // no run asks for these: a new use must come here first
    const Found found = Lookup(path, true);
    if (found.error != 0)
        return found.error;
    if (!found.node)
        return ENOENT;
    const mode_t type = found.node->mode & S_IFMT;
    const int access = flags & O_ACCMODE;
    if ((flags & O_DIRECTORY) != 0 && type != S_IFDIR)
        return ENOTDIR;
    if (type == S_IFDIR && access != O_RDONLY)
        return EISDIR;
    if (type == S_IFIFO) {
        // Nothing here ever opens the other end.
        if ((flags & O_NONBLOCK) == 0)
            return EDEADLK;
        if (access != O_RDONLY)
            return ENXIO;
    }
    fd = NewDescriptor(std::make_shared<OpenFile>(found.node, access));
    return 0;
}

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
        unsigned n = nextUnique_++ * 2654435761u; // scattered, as random names are
        for (std::size_t i = name.size() - 6; i < name.size(); ++i, n /= 62)
            name[i] = kLetters[n % 62];
    } while (found.parent->entries.contains(name));
    std::shared_ptr<Node> node = NewNode(S_IFREG | (0600 & ~mask_), *found.parent);
    found.parent->entries[name] = node;
    pathTemplate.replace(pathTemplate.size() - 6, 6, name.substr(name.size() - 6));
    fd = NewDescriptor(std::make_shared<OpenFile>(std::move(node), O_RDWR));
    return 0;
}

int MemoryEnv::Duplicate(int fd, int& copy) {
    const std::lock_guard lock(mutex_);
    const auto it = descriptors_.find(fd);
    if (it == descriptors_.end())
        return EBADF;
    copy = NewDescriptor(it->second);
    return 0;
}

int MemoryEnv::Close(int fd) {
    const std::lock_guard lock(mutex_);
    return descriptors_.erase(fd) == 1 ? 0 : EBADF;
}

int MemoryEnv::Read(int fd, char* buffer, std::size_t size, std::size_t& got) {
    const std::lock_guard lock(mutex_);
    OpenFile* file = Descriptor(fd);
    if (!file || !file->Readable())
        return EBADF;
    const mode_t type = file->node->mode & S_IFMT;
    if (type == S_IFDIR)
        return EISDIR;
    if (file->direct && !Aligned(buffer, size, file->offset))
        return EINVAL;
    const std::string& bytes = file->node->bytes;
    got = type == S_IFIFO ? 0 : std::min(size, bytes.size() - std::min(bytes.size(), file->offset));
    std::memcpy(buffer, bytes.data() + std::min(bytes.size(), file->offset), got);
    file->offset += got;
    return 0;
}

int MemoryEnv::ReadAt(int fd, char* buffer, std::size_t size, off_t offset, std::size_t& got) {
    const std::lock_guard lock(mutex_);
    OpenFile* file = Descriptor(fd);
    if (!file || !file->Readable())
        return EBADF;
    const mode_t type = file->node->mode & S_IFMT;
    if (type == S_IFDIR)
        return EISDIR;
    if (type == S_IFIFO)
        return ESPIPE;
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
    if (bytes.size() < file->offset + size)
        bytes.resize(file->offset + size);
    std::memcpy(bytes.data() + file->offset, data, size);
    file->offset += size;
    written = size;
    return 0;
}

int MemoryEnv::SetDirect(int fd, bool on) {
    const std::lock_guard lock(mutex_);
    OpenFile* file = Descriptor(fd);
    if (!file)
        return EBADF;
    if (!S_ISREG(file->node->mode))
        return EINVAL;
    file->direct = on;
    return 0;
}

int MemoryEnv::Sync(int fd) {
    const std::lock_guard lock(mutex_);
    return Descriptor(fd) ? 0 : EBADF;
}

int MemoryEnv::StartWriteback(int fd, off_t, off_t) {
    const std::lock_guard lock(mutex_);
    const OpenFile* file = Descriptor(fd);
    if (!file)
        return EBADF;
    return S_ISREG(file->node->mode) ? 0 : ESPIPE;
}

int MemoryEnv::Status(int fd, struct stat& status) {
    const std::lock_guard lock(mutex_);
    const OpenFile* file = Descriptor(fd);
    if (!file)
        return EBADF;
    Fill(*file->node, status);
    return 0;
}

int MemoryEnv::StatusOfPath(const std::string& path, struct stat& status) {
    return StatusAt(path, true, status);
}

int MemoryEnv::StatusOfName(const std::string& path, struct stat& status) {
    return StatusAt(path, false, status);
}

int MemoryEnv::StatusAt(const std::string& path, bool followLast, struct stat& status) {
    const std::lock_guard lock(mutex_);
    const Found found = Lookup(path, followLast);
    if (found.error != 0)
        return found.error;
    if (!found.node)
        return ENOENT;
    Fill(*found.node, status);
    return 0;
}

int MemoryEnv::CheckWritable(const std::string& path) {
    struct stat status {};
    return StatusAt(path, true, status);
}

// No users here: every name there is may be removed.
int MemoryEnv::CheckRemovable(const std::string& path) {
    struct stat status {};
    return StatusAt(path, false, status);
}

int MemoryEnv::NameFlags(const std::string& path, unsigned& flags) {
    // Files in memory have no such flags.
    struct stat status {};
    if (const int error = StatusAt(path, false, status))
        return error;
    flags = 0;
    return 0;
}

int MemoryEnv::SetMode(int fd, mode_t mode) {
    const std::lock_guard lock(mutex_);
    const OpenFile* file = Descriptor(fd);
    if (!file)
        return EBADF;
    file->node->mode = (file->node->mode & S_IFMT) | (mode & 07777);
    return 0;
}

int MemoryEnv::SetOwner(int fd, uid_t owner, gid_t group) {
    const std::lock_guard lock(mutex_);
    const OpenFile* file = Descriptor(fd);
    if (!file)
        return EBADF;
    Node& node = *file->node;
    if (owner != static_cast<uid_t>(-1))
        node.owner = owner;
    if (group != static_cast<gid_t>(-1))
        node.group = group;
    // As the system does, even for root: a new owner must not inherit the
    // right to run as the old one.
    if (!S_ISDIR(node.mode)) {
        node.mode &= ~S_ISUID;
        if ((node.mode & S_IXGRP) != 0)
            node.mode &= ~S_ISGID;
    }
    return 0;
}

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
    if (!key.starts_with("user.") && !key.starts_with("trusted.") &&
        !key.starts_with("security.") && !key.starts_with("system."))
        return EOPNOTSUPP;
    file->node->attributes[std::string(key)] = value;
    return 0;
}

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

int MemoryEnv::ResolvePath(const std::string& path, std::string& resolved) {
    const std::lock_guard lock(mutex_);
    const Found found = Lookup(path, true);
    if (found.error != 0)
        return found.error;
    if (!found.node)
        return ENOENT;
    if (S_ISDIR(found.node->mode)) {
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
    if (!S_ISDIR(found.node->mode))
        return ENOTDIR;
    cwd_ = found.node;
    return 0;
}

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
    const bool directory = S_ISDIR(source.node->mode);
    if (target.node) {
        if (directory && !S_ISDIR(target.node->mode))
            return ENOTDIR;
        if (!directory && S_ISDIR(target.node->mode))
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
    if (directory) {
        moved->parent = target.parent;
        moved->name = target.name;
    }
    return 0;
}

int MemoryEnv::Remove(const std::string& path) {
    const std::lock_guard lock(mutex_);
    const Found found = Lookup(path, false);
    if (found.error != 0)
        return found.error;
    if (!found.node)
        return ENOENT;
    if (S_ISDIR(found.node->mode))
        return EISDIR;
    --found.node->links;
    found.parent->entries.erase(found.name);
    return 0;
}

int MemoryEnv::Link(const std::string& from, const std::string& to) {
    const std::lock_guard lock(mutex_);
    const Found source = Lookup(from, false);
    if (source.error != 0)
        return source.error;
    if (!source.node)
        return ENOENT;
    if (S_ISDIR(source.node->mode))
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

int MemoryEnv::ListDirectory(const std::string& path, std::vector<std::string>& names) {
    const std::lock_guard lock(mutex_);
    const Found found = Lookup(path, true);
    if (found.error != 0)
        return found.error;
    if (!found.node)
        return ENOENT;
    if (!S_ISDIR(found.node->mode))
        return ENOTDIR;
    names.clear();
    for (const auto& [name, node] : found.node->entries)
        names.push_back(name);
    return 0;
}

int MemoryEnv::CreationMask(mode_t& mask) {
    const std::lock_guard lock(mutex_);
    mask = mask_;
    return 0;
}

} // namespace testing_support
