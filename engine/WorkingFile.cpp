#include "WorkingFile.h"

#include "LineReader.h"
#include "kestrin32/EngineError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <vector>

namespace kestrin {
namespace {

const std::string kUniquePrefix = std::string(WorkingFile::kName) + ".";
// Bytes of one name: what Linux and Windows (in UTF-16 units) take at most.
constexpr std::size_t kLongestName = 255;

// Carries over to the new file what the old one had, where its file system
// takes it. The mode comes last, as a change of owner clears the set-user-ID
// and set-group-ID bits.
WorkingFile::Carried TakeOver(fs::Env& env, int fd, const Destination& destination) {
    if (!destination.old.IsOpen()) {
        // A new file has what its file system gives; nothing of it was lost.
        (void)fs::SetModeWherePossible(env, fd, fs::CreationMode(env));
        return {};
    }
    WorkingFile::Carried taken{.owner = fs::CopyOwner(env, fd, destination.status)};
    fs::CopyExtendedAttributes(env, destination.old.Get(), fd);
    taken.mode = fs::SetModeWherePossible(env, fd, destination.status.mode);
    return taken;
}

fs::FileIdentity IdentityOf(const Destination& destination) {
    if (!destination.old.IsOpen())
        return {};
    return fs::IdentityIn(destination.status);
}

// Every byte of from, from its start, onto the end of to.
void CopyBytes(fs::Env& env, int from, int to) {
    std::vector<char> buffer(LineReader::kDefaultBufferSize);
    fs::Offset at = 0;
    while (const std::size_t n = fs::ReadAt(env, from, buffer.data(), buffer.size(), at)) {
        fs::WriteAll(env, to, buffer.data(), n);
        at += static_cast<fs::Offset>(n);
    }
}

// A temporary name for the backup, made by make from a prefix: beside it, as
// its name plus a dot and six characters, unless that passes the longest name
// the directory takes; then under the working file's shorter name, so that a
// legal backup name is never refused.
template <class Make> auto BesideBackup(const std::string& backup, Make&& make) {
    try {
        return make(backup + ".");
    } catch (const IoError& error) {
        if (error.Errno() != ENAMETOOLONG)
            throw;
    }
    return make(fs::DirectoryPrefix(backup) + kUniquePrefix);
}

// A name too long is the backup name's; a directory that takes no new name
// is the library's.
void NameBackupIfItsFault(IoError& error, const std::string& backup) {
    if (error.Errno() == ENAMETOOLONG)
        error.SetPathIfNone(backup);
}

// The old file under its name plus the suffix, replacing an older backup in
// one step: a second name where the file system allows it, a flushed copy
// otherwise.
void KeepBackup(fs::Env& env, const Destination& destination) {
    const std::string backup = destination.path + destination.backupSuffix;
    // A backup that is another name of the old file holds its content
    // already; a rename onto it would do nothing and leave the new name.
    if (AboutFile(backup, [&] { return fs::IdentityOfName(env, backup); }) ==
        IdentityOf(destination))
        return;
    std::string temporary;
    fs::RemovalGuard removeOnError(env);
    bool linked = false;
    try {
        linked = BesideBackup(backup, [&](const std::string& prefix) {
            return fs::LinkUnique(env, destination.path, prefix, temporary, removeOnError);
        });
    } catch (IoError& error) {
        NameBackupIfItsFault(error, backup);
        throw;
    }
    if (!linked) {
        fs::FileDescriptor copy;
        try {
            copy = BesideBackup(backup, [&](const std::string& prefix) {
                return fs::CreateUnique(env, prefix, temporary, &removeOnError);
            });
        } catch (IoError& error) {
            NameBackupIfItsFault(error, backup);
            throw;
        }
        CopyBytes(env, destination.old.Get(), copy.Get());
        (void)fs::SetModeWherePossible(env, copy.Get(), destination.status.mode);
        fs::Sync(env, copy.Get());
        copy.Close();
    }
    // What stands in the backup's way is the backup name's problem.
    AboutFile(backup, [&] {
        if (!fs::Rename(env, temporary, backup))
            throw IoError::FromErrno(EXDEV);
    });
    removeOnError.Keep();
}

// The working file of the library lies in the current directory, where a
// failed replace leaves it; another destination's beside it, so that a
// directory it cannot be written to stops the run before anything is written.
std::string DirectoryFor(fs::Env& env, const Destination& destination) {
    if (destination.kind == Destination::Kind::OtherFile)
        return fs::DirectoryPrefix(destination.path);
    const std::string current = fs::CurrentDirectory(env);
    return current.ends_with('/') ? current : current + "/";
}

// A step about the directory the working file is made in. The library's lies
// in the current directory, which the user did not name: the error names it,
// not a file that is not there.
template <class Step>
decltype(auto) InWorkingDirectory(const Destination& destination, const std::string& directory,
                                  Step&& step) {
    if (destination.kind == Destination::Kind::OtherFile)
        return step();
    return AboutFile(directory.size() > 1 ? directory.substr(0, directory.size() - 1) : directory,
                     std::forward<Step>(step));
}

fs::FileDescriptor CreateWorkingFile(fs::Env& env, const Destination& destination,
                                     std::string& path, fs::RemovalGuard& guard) {
    const std::string directory = DirectoryFor(env, destination);
    return InWorkingDirectory(destination, directory, [&] {
        return fs::CreateUnique(env, directory + kUniquePrefix, path, &guard);
    });
}

// A file its user may not write is not replaced, even where the directory
// would allow the rename; nor one a sticky directory (as /tmp) keeps for its
// owner.
void CheckOldReplaceable(fs::Env& env, const Destination& destination) {
    if (!destination.old.IsOpen())
        return;
    fs::CheckWritable(env, destination.path);
    fs::CheckRemovable(env, destination.path);
}

// The new file beside the destination, for a working file that lies on
// another file system.
fs::FileDescriptor CreateBeside(fs::Env& env, const Destination& destination, std::string& path,
                                fs::RemovalGuard& guard) {
    try {
        return fs::CreateUnique(env, fs::DirectoryPrefix(destination.path) + kUniquePrefix, path,
                                &guard);
    } catch (const IoError& error) {
        // The destination's directory exists; one that takes no new file
        // (such as /proc) means the destination cannot be replaced.
        if (error.Errno() == ENOENT)
            throw IoError::FromErrno(EACCES);
        throw;
    }
}

// Whether the working file in directory can reach the destination by a
// rename, or must be copied beside it.
bool OnOtherFileSystem(fs::Env& env, const std::string& directory, const Destination& destination) {
    return destination.kind == Destination::Kind::Library &&
           fs::StatPath(env, directory).volume !=
               fs::StatPath(env, fs::DirectoryPrefix(destination.path)).volume;
}

// Another program may have put its own file under the name while the run
// worked (an editor saving, a mv), or written into the old one: replacing
// either would lose that work unseen.
void CheckNotChangedMeanwhile(fs::Env& env, const Destination& destination) {
    bool same = fs::IdentityOfName(env, destination.path) == IdentityOf(destination);
    if (same && destination.old.IsOpen()) {
        const fs::FileStatus now = fs::StatOf(env, destination.old.Get());
        same = now.size == destination.status.size && now.modified == destination.status.modified;
    }
    if (same)
        return;
    throw EngineError(destination.kind == Destination::Kind::Library
                          ? "Die Bibliothek wurde während des Laufs von einem anderen Programm "
                            "ersetzt oder geändert"
                          : "Die Ausgabedatei wurde während des Laufs von einem anderen "
                            "Programm angelegt, ersetzt oder geändert");
}

} // namespace

void WorkingFile::CheckCreatable(fs::Env& env, const Destination& destination) {
    const std::string directory = DirectoryFor(env, destination);
    InWorkingDirectory(destination, directory, [&] {
        // The working file must leave the directory again, by a rename.
        fs::CheckNotPinned(env, directory, true);
        fs::CheckWritable(env, directory);
    });
}

void WorkingFile::CheckReplaceable(fs::Env& env, const Destination& destination) {
    // What no permission changes comes first, with its own reason; then in
    // the order the replace meets them, so that the first error is the same.
    fs::CheckNotPinned(env, destination.path, false);
    CheckOldReplaceable(env, destination);
    const std::string directory = fs::DirectoryPrefix(destination.path);
    fs::CheckNotPinned(env, directory, true);
    fs::CheckWritable(env, directory);
    if (OnOtherFileSystem(env, DirectoryFor(env, destination), destination)) {
        // Whether the directory takes the copy, as only making one tells
        // (root may write anywhere, /proc takes nothing); it goes at once.
        std::string path;
        fs::RemovalGuard remove(env);
        CreateBeside(env, destination, path, remove);
    }
    if (destination.backupSuffix.empty() || !destination.old.IsOpen())
        return;
    const std::string backup = destination.path + destination.backupSuffix;
    AboutFile(backup, [&] {
        if (backup.size() - directory.size() > kLongestName)
            throw IoError::FromErrno(ENAMETOOLONG);
        const std::optional<fs::FileStatus> there = fs::StatusOfName(env, backup);
        if (there && there->kind == fs::FileStatus::Kind::Directory)
            throw IoError::FromErrno(EISDIR);
        fs::CheckNotPinned(env, backup, false);
        fs::CheckRemovable(env, backup);
    });
}

WorkingFile::WorkingFile(fs::Env& env, const Destination& destination, std::size_t expectedSize)
    : env_(env), unfinished_(env), file_(CreateWorkingFile(env, destination, path_, unfinished_)),
      writer_(env, file_.Get(),
              {.bufferSize =
                   std::clamp<std::size_t>(expectedSize, 4096, LineWriter::kDefaultBufferSize),
               .writeBehind = expectedSize > LineWriter::kDefaultBufferSize,
               .name = path_}),
      copyBeside_(OnOtherFileSystem(env, fs::DirectoryPrefix(path_), destination)) {}

void WorkingFile::Replace(const Destination& destination, const fs::FileIdentity& keep) {
    // Content that did not reach the disk is not worth keeping.
    writer_.Flush();
    fs::Sync(env_, file_.Get());

    fs::FileDescriptor directory;
    try {
        directory = PutInPlace(destination);
    } catch (const EngineError&) {
        if (destination.kind == Destination::Kind::Library)
            KeepContent(destination, keep);
        throw;
    }
    if (directory.IsOpen()) {
        fs::Sync(env_, directory.Get());
        directory.Close();
    }
    if (copiedBeside_) {
        fs::Remove(env_, path_);
        unfinished_.Keep();
    }
}

fs::FileDescriptor WorkingFile::PutInPlace(const Destination& destination) {
    // Before a backup is made for nothing.
    CheckOldReplaceable(env_, destination);
    CheckNotChangedMeanwhile(env_, destination);
    // Opened before the rename: a directory that may not be read is then
    // simply not flushed, and the run still succeeds.
    fs::FileDescriptor directory =
        fs::OpenDirectoryIfReadable(env_, fs::DirectoryPrefix(destination.path));
    // Only the file that takes the destination's place needs its mode and
    // owner; the working file's own file system may take neither.
    if (!copyBeside_) {
        carried_ = TakeOver(env_, file_.Get(), destination);
        fs::Sync(env_, file_.Get());
    }
    file_.Close();
    if (!destination.backupSuffix.empty() && destination.old.IsOpen())
        KeepBackup(env_, destination);

    const fs::SignalsHeld held;
    if (!copyBeside_) {
        CheckNotChangedMeanwhile(env_, destination);
        if (fs::Rename(env_, path_, destination.path)) {
            unfinished_.Keep(); // the name is the destination's now
            return directory;
        }
    }
    // The copy and its rename are one step for signals too.
    CopyIntoPlace(destination);
    return directory;
}

void WorkingFile::CopyIntoPlace(const Destination& destination) {
    // Another file system: a copy beside the library gives an atomic rename.
    std::string copyPath;
    fs::RemovalGuard removeOnError(env_);
    fs::FileDescriptor copy = CreateBeside(env_, destination, copyPath, removeOnError);

    fs::FileDescriptor source = fs::OpenForReading(env_, path_);
    CopyBytes(env_, source.Get(), copy.Get());
    source.Close();

    carried_ = TakeOver(env_, copy.Get(), destination);
    fs::Sync(env_, copy.Get());
    copy.Close();
    CheckNotChangedMeanwhile(env_, destination);
    if (!fs::Rename(env_, copyPath, destination.path))
        throw IoError::FromErrno(EXDEV);
    removeOnError.Keep();
    copiedBeside_ = true;
}

void WorkingFile::KeepContent(const Destination& destination,
                              const fs::FileIdentity& keep) noexcept {
    // The run's error is the one to report; a failure to keep the content only
    // means that it goes with the working file, the library being untouched.
    try {
        const fs::FileIdentity named = fs::IdentityOfName(env_, kName);
        if (named.known && (named == keep || named == IdentityOf(destination)))
            return;
        const fs::SignalsHeld held;
        if (fs::Rename(env_, path_, kName)) {
            unfinished_.Keep();
            contentKept_ = true;
        }
    } catch (const EngineError&) {
    }
}

} // namespace kestrin
