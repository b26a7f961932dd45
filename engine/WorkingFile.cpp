#include "WorkingFile.h"

#include "EngineError.h"
#include "LineReader.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kestrin {
namespace {

const std::string kUniquePrefix = std::string(WorkingFile::kName) + ".";

// Carries over to the new file what the old one had. The mode comes last, as a
// change of owner clears the set-user-ID and set-group-ID bits.
void TakeOver(int fd, const LibraryLock& library) {
    fs::CopyOwner(fd, library.Status());
    fs::CopyExtendedAttributes(library.Descriptor(), fd);
    fs::SetMode(fd, library.Status().st_mode & 07777);
}

} // namespace

WorkingFile::WorkingFile(std::size_t expectedSize)
    : file_(fs::CreateUnique(kUniquePrefix, path_)), unfinished_(path_),
      writer_(file_.Get(),
              std::clamp<std::size_t>(expectedSize, 4096, LineWriter::kDefaultBufferSize)) {}

void WorkingFile::ReplaceLibrary(const LibraryLock& library, const fs::FileIdentity& keep) {
    // Content that did not reach the disk is not worth keeping.
    writer_.Flush();
    fs::Sync(file_.Get());

    fs::FileDescriptor directory;
    try {
        directory = PutInPlace(library);
    } catch (const EngineError&) {
        KeepContent(library, keep);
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

fs::FileDescriptor WorkingFile::PutInPlace(const LibraryLock& library) {
    // A file its user may not write is not replaced, even where the directory
    // would allow the rename.
    fs::CheckWritable(library.Path());
    // Opened before the rename: a directory that may not be read is then
    // simply not flushed, and the run still succeeds.
    fs::FileDescriptor directory = fs::OpenDirectoryIfReadable(fs::DirectoryPrefix(library.Path()));
    TakeOver(file_.Get(), library);
    fs::Sync(file_.Get());
    file_.Close();

    const fs::SignalsHeld held;
    if (fs::Rename(path_, library.Path())) {
        unfinished_.Keep(); // the name is the library's now
        return directory;
    }
    CopyIntoPlace(library);
    return directory;
}

void WorkingFile::CopyIntoPlace(const LibraryLock& library) {
    // Another file system: a copy beside the library gives an atomic rename.
    std::string copyPath;
    fs::FileDescriptor copy;
    try {
        copy = fs::CreateUnique(fs::DirectoryPrefix(library.Path()) + kUniquePrefix, copyPath);
    } catch (const IoError& error) {
        // The library's directory exists; one that takes no new file (such as
        // /proc) means the library cannot be replaced.
        if (error.Code() == IoCodeForErrno(ENOENT))
            throw IoError::FromErrno(EACCES);
        throw;
    }
    fs::RemovalGuard removeOnError(copyPath);

    fs::FileDescriptor source = fs::OpenForReading(path_);
    std::vector<char> buffer(LineReader::kDefaultBufferSize);
    while (const std::size_t n = fs::ReadSome(source.Get(), buffer.data(), buffer.size()))
        fs::WriteAll(copy.Get(), buffer.data(), n);
    source.Close();

    TakeOver(copy.Get(), library);
    fs::Sync(copy.Get());
    copy.Close();
    if (!fs::Rename(copyPath, library.Path()))
        throw IoError::FromErrno(EXDEV);
    removeOnError.Keep();
    copiedBeside_ = true;
}

void WorkingFile::KeepContent(const LibraryLock& library, const fs::FileIdentity& keep) noexcept {
    // The run's error is the one to report; a failure to keep the content only
    // means that it goes with the working file, the library being untouched.
    try {
        const fs::FileIdentity named = fs::IdentityOfName(kName);
        if (named.known && (named == keep || named == library.Identity()))
            return;
        const fs::SignalsHeld held;
        if (fs::Rename(path_, kName))
            unfinished_.Keep();
    } catch (const EngineError&) {
    }
}

} // namespace kestrin
