#include "WorkingFile.h"

#include "LineReader.h"
#include "kestrin32/EngineError.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kestrin {
namespace {

const std::string kUniquePrefix = std::string(WorkingFile::kName) + ".";

// Carries over to the new file what the old one had. The mode comes last, as a
// change of owner clears the set-user-ID and set-group-ID bits.
void TakeOver(int fd, const Destination& destination) {
    if (destination.old < 0) {
        fs::SetMode(fd, fs::CreationMode());
        return;
    }
    fs::CopyOwner(fd, destination.status);
    fs::CopyExtendedAttributes(destination.old, fd);
    fs::SetMode(fd, destination.status.st_mode & 07777);
}

fs::FileIdentity IdentityOf(const Destination& destination) {
    if (destination.old < 0)
        return {};
    return {destination.status.st_dev, destination.status.st_ino, true};
}

// Every byte of from, from its start, onto the end of to.
void CopyBytes(int from, int to) {
    std::vector<char> buffer(LineReader::kDefaultBufferSize);
    off_t at = 0;
    while (const std::size_t n = fs::ReadAt(from, buffer.data(), buffer.size(), at)) {
        fs::WriteAll(to, buffer.data(), n);
        at += static_cast<off_t>(n);
    }
}

// The old file under its name plus the suffix, replacing an older backup in
// one step: a second name where the file system allows it, a flushed copy
// otherwise.
void KeepBackup(const Destination& destination) {
    const std::string backup = destination.path + destination.backupSuffix;
    std::string temporary;
    fs::RemovalGuard removeOnError(temporary);
    if (fs::LinkUnique(destination.path, backup + ".", temporary)) {
        removeOnError.Follow(temporary);
    } else {
        fs::FileDescriptor copy = fs::CreateUnique(backup + ".", temporary);
        removeOnError.Follow(temporary);
        CopyBytes(destination.old, copy.Get());
        fs::SetMode(copy.Get(), destination.status.st_mode & 07777);
        fs::Sync(copy.Get());
        copy.Close();
    }
    if (!fs::Rename(temporary, backup))
        throw IoError::FromErrno(EXDEV);
    removeOnError.Keep();
}

} // namespace

WorkingFile::WorkingFile(const std::string& directoryPrefix, std::size_t expectedSize)
    : file_(fs::CreateUnique(directoryPrefix + kUniquePrefix, path_)), unfinished_(path_),
      writer_(file_.Get(),
              std::clamp<std::size_t>(expectedSize, 4096, LineWriter::kDefaultBufferSize), path_) {}

void WorkingFile::Replace(const Destination& destination, const fs::FileIdentity& keep) {
    // Content that did not reach the disk is not worth keeping.
    writer_.Flush();
    fs::Sync(file_.Get());

    fs::FileDescriptor directory;
    try {
        directory = PutInPlace(destination);
    } catch (const EngineError&) {
        if (destination.keepOnFailure)
            KeepContent(destination, keep);
        throw;
    }
    if (directory.IsOpen()) {
        fs::Sync(directory.Get());
        directory.Close();
    }
    if (copiedBeside_) {
        fs::Remove(path_);
        unfinished_.Keep();
    }
}

fs::FileDescriptor WorkingFile::PutInPlace(const Destination& destination) {
    // A file its user may not write is not replaced, even where the directory
    // would allow the rename.
    if (destination.old >= 0)
        fs::CheckWritable(destination.path);
    // Opened before the rename: a directory that may not be read is then
    // simply not flushed, and the run still succeeds.
    fs::FileDescriptor directory =
        fs::OpenDirectoryIfReadable(fs::DirectoryPrefix(destination.path));
    TakeOver(file_.Get(), destination);
    fs::Sync(file_.Get());
    file_.Close();
    if (!destination.backupSuffix.empty() && destination.old >= 0)
        KeepBackup(destination);

    const fs::SignalsHeld held;
    if (fs::Rename(path_, destination.path)) {
        unfinished_.Keep(); // the name is the destination's now
        return directory;
    }
    CopyIntoPlace(destination);
    return directory;
}

void WorkingFile::CopyIntoPlace(const Destination& destination) {
    // Another file system: a copy beside the library gives an atomic rename.
    std::string copyPath;
    fs::FileDescriptor copy;
    try {
        copy = fs::CreateUnique(fs::DirectoryPrefix(destination.path) + kUniquePrefix, copyPath);
    } catch (const IoError& error) {
        // The library's directory exists; one that takes no new file (such as
        // /proc) means the library cannot be replaced.
        if (error.Code() == IoCodeForErrno(ENOENT))
            throw IoError::FromErrno(EACCES);
        throw;
    }
    fs::RemovalGuard removeOnError(copyPath);

    fs::FileDescriptor source = fs::OpenForReading(path_);
    CopyBytes(source.Get(), copy.Get());
    source.Close();

    TakeOver(copy.Get(), destination);
    fs::Sync(copy.Get());
    copy.Close();
    if (!fs::Rename(copyPath, destination.path))
        throw IoError::FromErrno(EXDEV);
    removeOnError.Keep();
    copiedBeside_ = true;
}

void WorkingFile::KeepContent(const Destination& destination,
                              const fs::FileIdentity& keep) noexcept {
    // The run's error is the one to report; a failure to keep the content only
    // means that it goes with the working file, the library being untouched.
    try {
        const fs::FileIdentity named = fs::IdentityOfName(kName);
        if (named.known && (named == keep || named == IdentityOf(destination)))
            return;
        const fs::SignalsHeld held;
        if (fs::Rename(path_, kName))
            unfinished_.Keep();
    } catch (const EngineError&) {
    }
}

} // namespace kestrin
