/*
 * Wraps each Env call so that its errno result becomes a value, a yes-or-no outcome or a thrown
 * IoError, the same for every Env. EINTR is retried in the read, write and lock loops, and
 * CannotBeSet marks failures that only mean a mode, owner or attribute cannot be carried over.
 * FileDescriptor owns a descriptor and closes it through the Env it came from. RemovalGuard owns a
 * path it removes when destroyed unless Keep is called, and registers it with the temporary list
 * when files outlive the process. CreateUnique and LinkUnique keep a SignalsHeld alive from making
 * a name until the guard follows it.
 */
#include "FileSystem.h"

#include "TemporaryFiles.h"
#include "kestrin32/EngineError.h"

#include <cerrno>
#include <initializer_list>
#include <optional>
#include <random>
#include <utility>

namespace kestrin::fs {
namespace {

// Every wrapper sends a nonzero result here; it becomes an IoError built from that errno value.
void Check(int error) {
    if (error != 0)
        throw IoError::FromErrno(error);
}

// Failures that mean "this cannot be carried over here", not "the disk failed".
bool CannotBeSet(int error) {
    // EINVAL is in the list too, so any call that yields it counts as refused rather than thrown.
    return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EINVAL || error == ENOSYS;
}

// A pipe or a socket is no file, as a device is not: "Dateizugriff
// verweigert" rather than what the call that met it says (a socket cannot be
// opened, ENXIO; one reached by a name such as /dev/stdout has no path,
// ENOENT).
int UnlessPipeOrSocket(Env& env, const std::string& path, int error) {
    // If the status call itself fails, the original error stands: a path that truly does not exist
    // keeps ENOENT.
    FileStatus status;
    if (env.StatusOfPath(path, status) == 0 &&
        (status.kind == FileStatus::Kind::Pipe || status.kind == FileStatus::Kind::Socket))
        return EACCES;
    return error;
}

FileDescriptor Opened(Env& env, const std::string& path, int flags) {
    int fd = -1;
    int error = env.Open(path, flags, fd);
    // Only ENXIO is looked at again; a FIFO opened non-blocking for writing without a reader gives
    // it too, and so ends as EACCES.
    if (error == ENXIO)
        error = UnlessPipeOrSocket(env, path, error);
    Check(error);
    // Env leaves fd untouched on error, so Check throws before there is any descriptor to own.
    return FileDescriptor(env, fd);
}

} // namespace

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : env_(other.env_), fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test a self-move would close the descriptor it then keeps.
    if (this != &other) {
        if (fd_ >= 0)
            (void)env_->Close(fd_);
        env_ = other.env_;
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Close errors are dropped here and in assignment; Close() is the way to have them reported.
FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0)
        (void)env_->Close(fd_);
}

void FileDescriptor::Close() {
    if (fd_ < 0)
        return;
    // The descriptor is gone after close() whatever it returns.
    const int error = env_->Close(std::exchange(fd_, -1));
    // EINTR is not retried: the descriptor is already released, and a second close could hit a
    // number reused meanwhile.
    if (error != EINTR)
        Check(error);
}

RemovalGuard::RemovalGuard(Env& env, const std::string& absolutePath) : env_(env) {
    Follow(absolutePath);
}

RemovalGuard::~RemovalGuard() {
    if (!path_.empty())
        (void)env_.Remove(path_);
    temporary::Forget(slot_);
}

// The slot is forgotten and the path cleared, so the destructor removes nothing.
void RemovalGuard::Keep() noexcept {
    temporary::Forget(std::exchange(slot_, -1));
    path_.clear();
}

// Keep first lets go of any earlier file without removing it: a guard follows one path at a time.
void RemovalGuard::Follow(const std::string& absolutePath) {
    Keep();
    try {
        path_ = absolutePath;
    } catch (...) {
        (void)env_.Remove(absolutePath);
        throw;
    }
    // Files that vanish with the process need no registration for signal cleanup.
    if (!path_.empty() && env_.FilesOutliveProcess())
        slot_ = temporary::Register(path_.c_str());
}

FileDescriptor OpenForReading(Env& env, const std::string& path) {
    return Opened(env, path, kForReading);
}

FileDescriptor OpenRegularForReading(Env& env, const std::string& path) {
    // Non-blocking, so that a FIFO without a writer does not hang the open.
    FileDescriptor file = Opened(env, path, kForReading | kNonBlocking);
    // The kind is read from the open descriptor, not the path, so a name swapped after the open
    // cannot pass; on a throw the destructor closes the file.
    const FileStatus status = StatOf(env, file.Get());
    if (status.kind == FileStatus::Kind::Directory)
        throw IoError::FromErrno(EISDIR);
    if (status.kind != FileStatus::Kind::Regular)
        throw IoError::FromErrno(EACCES);
    return file;
}

FileDescriptor OpenExistingForWriting(Env& env, const std::string& path) {
    // Opened maps this ENXIO to EACCES when the path is a pipe or socket.
    return Opened(env, path, kForWriting | kNonBlocking);
}

FileDescriptor OpenDirectoryIfReadable(Env& env, const std::string& path) {
    int fd = -1;
    const int error = env.Open(path, kForReading | kDirectory, fd);
    // An unreadable directory yields an empty FileDescriptor to test for instead of an exception;
    // every other error throws.
    if (error == EACCES)
        return FileDescriptor();
    Check(error);
    return FileDescriptor(env, fd);
}

FileDescriptor Duplicate(Env& env, int fd) {
    int copy = -1;
    Check(env.Duplicate(fd, copy));
    return FileDescriptor(env, copy);
}

FileDescriptor CreateUnique(Env& env, const std::string& prefix, std::string& path,
                            RemovalGuard* guard) {
    // E.g. prefix "/d/out." becomes "/d/out.XXXXXX", whose last six characters Env replaces.
    std::string name = prefix + "XXXXXX";
    // Signals are held only when a guard will take the name, from the creation until Follow has
    // registered it.
    const std::optional<SignalsHeld> held =
        guard ? std::make_optional<SignalsHeld>() : std::nullopt;
    int fd = -1;
    Check(env.CreateUnique(name, fd));
    // Wrapped before Follow, so the descriptor still closes if Follow throws.
    FileDescriptor file(env, fd);
    if (guard)
        guard->Follow(name);
    // The caller's path changes only once everything has succeeded.
    path = std::move(name);
    return file;
}

// Returns what one read got, possibly fewer bytes than size; only EINTR is retried.
std::size_t ReadSome(Env& env, int fd, char* buffer, std::size_t size) {
    for (;;) {
        std::size_t got = 0;
        const int error = env.Read(fd, buffer, size, got);
        if (error == 0)
            return got;
        if (error != EINTR)
            Check(error);
    }
}

std::size_t ReadAt(Env& env, int fd, char* buffer, std::size_t size, Offset offset) {
    for (;;) {
        std::size_t got = 0;
        const int error = env.ReadAt(fd, buffer, size, offset, got);
        if (error == 0)
            return got;
        if (error != EINTR)
            Check(error);
    }
}

// Env's Write may be partial, so the loop advances data and size by what each call wrote.
void WriteAll(Env& env, int fd, const char* data, std::size_t size) {
    while (size > 0) {
        std::size_t written = 0;
        const int error = env.Write(fd, data, size, written);
        if (error == EINTR)
            continue;
        Check(error);
        data += written;
        size -= written;
    }
}

bool SetDirect(Env& env, int fd, bool on) noexcept {
    return env.SetDirect(fd, on) == 0;
}

// Returns what one write wrote; 0 after EINVAL tells the caller the direct write did not happen,
// and other errors throw.
std::size_t WriteDirect(Env& env, int fd, const char* data, std::size_t size) {
    for (;;) {
        std::size_t written = 0;
        const int error = env.Write(fd, data, size, written);
        if (error == 0)
            return written;
        if (error == EINVAL)
            return 0;
        if (error != EINTR)
            Check(error);
    }
}

void Sync(Env& env, int fd) {
    Check(env.Sync(fd));
}

void StartWriteback(Env& env, int fd, Offset offset, Offset length) noexcept {
    // Some file systems refuse the hint (EINVAL, ESPIPE); nothing is lost then.
    (void)env.StartWriteback(fd, offset, length);
}

bool SetModeWherePossible(Env& env, int fd, Mode mode) {
    const int error = env.SetMode(fd, mode);
    if (error == 0)
        return true;
    if (!CannotBeSet(error))
        Check(error);
    // A refusal still counts as success when the mode already matches: chmod refused with EPERM on
    // a file already 0644 when 0644 is asked gives true.
    return StatOf(env, fd).mode == (mode & 07777);
}

// True when the lock is held; false only when not waiting and another open file holds it. EINTR is
// retried in both modes.
bool Lock(Env& env, int fd, bool wait) {
    for (;;) {
        const int error = env.Lock(fd, wait);
        if (error == 0)
            return true;
        if (error == EWOULDBLOCK && !wait)
            return false;
        if (error != EINTR)
            Check(error);
    }
}

OwnerKept CopyOwner(Env& env, int fd, const FileStatus& from) {
    const FileStatus now = StatOf(env, fd);
    // Nothing to do when owner and group already match.
    if (now.owner == from.owner && now.group == from.group)
        return {};
    const int error = env.SetOwner(fd, from.owner, from.group);
    if (error == 0)
        return {};
    if (!CannotBeSet(error))
        Check(error);
    // Each field records whether that id now equals the source's: owner and group both differing,
    // chown refused, gives {false, false}.
    OwnerKept kept{.owner = now.owner == from.owner, .group = now.group == from.group};
    // A member of the file's group may still give the file that group.
    if (!kept.group) {
        // A groupError of 0 is not CannotBeSet, so Check(0) passes and kept.group becomes true.
        const int groupError = env.SetOwner(fd, kUnchanged, from.group);
        if (!CannotBeSet(groupError))
            Check(groupError);
        kept.group = groupError == 0;
    }
    return kept;
}

void CopyExtendedAttributes(Env& env, int from, int to) {
    std::string names;
    // A listing that is refused copies nothing and is not an error.
    if (const int error = env.ListAttributes(from, names)) {
        if (CannotBeSet(error))
            return;
        Check(error);
    }
    std::string value;
    // The list is names, each ended by a NUL.
    std::size_t end = 0;
    // at = end + 1 steps past each NUL; trailing bytes with no NUL end the loop and are not
    // copied.
    for (std::size_t at = 0; at < names.size(); at = end + 1) {
        end = names.find('\0', at);
        if (end == std::string::npos)
            break;
        const char* name = names.c_str() + at;
        if (env.GetAttribute(from, name, value) != 0)
            continue; // gone meanwhile, or not ours to read
        // A refused attribute is skipped alone; any other error throws midway, with earlier
        // attributes already set on to.
        const int error = env.SetAttribute(to, name, value);
        if (!CannotBeSet(error))
            Check(error);
    }
}

FileStatus StatPath(Env& env, const std::string& path) {
    FileStatus status;
    Check(env.StatusOfPath(path, status));
    return status;
}

FileStatus StatOf(Env& env, int fd) {
    FileStatus status;
    Check(env.Status(fd, status));
    return status;
}

FileIdentity IdentityOf(Env& env, int fd) {
    return IdentityIn(StatOf(env, fd));
}

// Only a regular file reports a size; anything else gives nullopt.
std::optional<std::size_t> SizeOf(Env& env, int fd) {
    const FileStatus status = StatOf(env, fd);
    if (status.kind != FileStatus::Kind::Regular)
        return std::nullopt;
    return static_cast<std::size_t>(status.size);
}

// The name itself is examined, a link not followed; a missing name gives an empty FileIdentity.
FileIdentity IdentityOfName(Env& env, const std::string& path) {
    FileStatus status;
    const int error = env.StatusOfName(path, status);
    if (error == ENOENT)
        return {};
    Check(error);
    return IdentityIn(status);
}

std::optional<FileStatus> StatusOfName(Env& env, const std::string& path) {
    FileStatus status;
    const int error = env.StatusOfName(path, status);
    if (error == ENOENT)
        return std::nullopt;
    Check(error);
    return status;
}

void CheckWritable(Env& env, const std::string& path) {
    Check(env.CheckWritable(path));
}

void CheckRemovable(Env& env, const std::string& path) {
    const int error = env.CheckRemovable(path);
    // A name that does not exist yet needs no removal, so ENOENT passes.
    if (error != ENOENT)
        Check(error);
}

void CheckNotPinned(Env& env, const std::string& path, bool directory) {
    unsigned flags = 0;
    const int error = env.NameFlags(path, flags);
    // A system that cannot tell (an old kernel, a container refusing the
    // call) has nothing to say against the replace.
    if (error == ENOENT || error == EPERM || error == ENOSYS || error == EOPNOTSUPP)
        return;
    Check(error);
    // Immutable is tested before append-only, so a name with both flags reports immutable.
    if (flags & Env::kImmutable)
        throw IoError::WithText(EPERM, directory
                                           ? "Das Verzeichnis ist als unveränderlich markiert "
                                             "(chattr +i); darin lässt sich keine Datei "
                                             "anlegen oder ersetzen"
                                           : "Die Datei ist als unveränderlich markiert "
                                             "(chattr +i) und lässt sich nicht ersetzen");
    if (flags & Env::kAppendOnly)
        throw IoError::WithText(EPERM, directory ? "Das Verzeichnis lässt nur Anhängen zu (chattr "
                                                   "+a); darin lässt sich keine Datei umbenennen "
                                                   "oder ersetzen"
                                                 : "Die Datei lässt nur Anhängen zu (chattr +a) "
                                                   "und lässt sich nicht ersetzen");
    // The mount-point flag refuses only a file; for a directory it is ignored.
    if ((flags & Env::kMountPoint) && !directory)
        throw IoError::WithText(EBUSY, "Die Datei ist eingehängt (ein Einhängepunkt) und lässt "
                                       "sich nicht ersetzen");
}

std::string ResolvePath(Env& env, const std::string& path) {
    std::string resolved;
    int error = env.ResolvePath(path, resolved);
    // As in Opened, a path that leads to a pipe or socket ends as EACCES rather than ENOENT.
    if (error == ENOENT)
        error = UnlessPipeOrSocket(env, path, error);
    Check(error);
    return resolved;
}

std::string CurrentDirectory(Env& env) {
    std::string path;
    Check(env.CurrentDirectory(path));
    return path;
}

// False only for EXDEV, the paths on different file systems; every other error throws.
bool Rename(Env& env, const std::string& from, const std::string& to) {
    const int error = env.Rename(from, to);
    if (error == EXDEV)
        return false;
    Check(error);
    return true;
}

void Remove(Env& env, const std::string& path) {
    Check(env.Remove(path));
}

bool LinkUnique(Env& env, const std::string& from, const std::string& prefix, std::string& path,
                RemovalGuard& guard) {
    // sizeof kLetters - 1 is 62, leaving out the closing NUL, so each of the six characters is one
    // of the 62 letters and digits.
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    int error = EEXIST;
    // Up to 100 random names, trying again only while the name already exists.
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        const SignalsHeld held;
        error = env.Link(from, name);
        if (error == 0) {
            guard.Follow(name);
            path = std::move(name);
            return true;
        }
    }
    // These mean a second name cannot be made here, so the caller gets false instead of an
    // exception.
    if (error == EPERM || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP ||
        error == EXDEV || error == ENOSYS)
        return false;
    // 100 EEXISTs in a row end here and throw.
    Check(error);
    return false;
}

// E.g. a mask of 022 gives 0644; if the mask cannot be read, 077 gives 0600.
Mode CreationMode(Env& env) {
    Mode mask = 077;
    if (env.CreationMask(mask) != 0)
        mask = 077;
    return 0666 & ~mask;
}

std::vector<std::string> ListDirectory(Env& env, const std::string& path, bool directories) {
    std::vector<std::string> names;
    Check(env.ListDirectory(path, names));
    // A trailing slash is kept as it is, so "/a/" does not become "/a//".
    const std::string prefix = path.ends_with('/') ? path : path + "/";
    // Drops dot names, names whose status cannot be read, and any other kind; StatusOfPath follows
    // links, so a link to a regular file counts as one.
    std::erase_if(names, [&](const std::string& name) {
        FileStatus status;
        return name.starts_with('.') || env.StatusOfPath(prefix + name, status) != 0 ||
               status.kind !=
                   (directories ? FileStatus::Kind::Directory : FileStatus::Kind::Regular);
    });
    return names;
}

void ChangeDirectory(Env& env, const std::string& path) {
    Check(env.ChangeDirectory(path));
}

} // namespace kestrin::fs
