#include "WorkingFile.h"

#include "EngineError.h"
#include "LineReader.h"

#include <cerrno>
#include <vector>

namespace kestrin {
namespace {

const std::string kUniquePrefix = std::string(WorkingFile::kName) + ".";

} // namespace

WorkingFile::WorkingFile()
    : file_(fs::CreateUnique(kUniquePrefix, path_)), unfinished_(path_), writer_(file_.Get()) {}

void WorkingFile::ReplaceLibrary(const std::string& libraryPath, const fs::FileIdentity& keep) {
    writer_.Flush();
    fs::Sync(file_.Get());

    // Under the well-known name the content survives any failure below. When
    // that name is the library or the add file, it stays under its own; the
    // library is still untouched then, so removing it on failure loses nothing.
    const fs::FileIdentity named = fs::IdentityOfName(kName);
    const bool nameIsTaken =
        named.known && (named == keep || named == fs::IdentityOfName(libraryPath));
    if (!nameIsTaken) {
        fs::Rename(path_, kName);
        path_ = kName;
        unfinished_.Keep();
    }

    // A file its user may not write is not replaced, even where the directory
    // would allow the rename.
    const struct stat library = fs::StatPath(libraryPath);
    fs::CheckWritable(libraryPath);
    const mode_t mode = library.st_mode & 07777;
    fs::SetMode(file_.Get(), mode);
    fs::Sync(file_.Get());
    file_.Close();

    if (fs::Rename(path_, libraryPath)) {
        unfinished_.Keep(); // the name is the library's now
        fs::SyncDirectoryOf(libraryPath);
        return;
    }
    CopyIntoPlace(path_, libraryPath, mode);
    fs::Remove(path_);
}

void WorkingFile::CopyIntoPlace(const std::string& from, const std::string& libraryPath,
                                mode_t mode) {
    // Another file system: a copy beside the library gives an atomic rename.
    std::string copyPath;
    fs::FileDescriptor copy =
        fs::CreateUnique(fs::DirectoryPrefix(libraryPath) + kUniquePrefix, copyPath);
    fs::RemovalGuard removeOnError(copyPath);

    fs::FileDescriptor source = fs::OpenForReading(from);
    std::vector<char> buffer(LineReader::kDefaultBufferSize);
    while (const std::size_t n = fs::ReadSome(source.Get(), buffer.data(), buffer.size()))
        fs::WriteAll(copy.Get(), buffer.data(), n);
    source.Close();

    fs::SetMode(copy.Get(), mode);
    fs::Sync(copy.Get());
    copy.Close();
    if (!fs::Rename(copyPath, libraryPath))
        throw IoError::FromErrno(EXDEV);
    removeOnError.Keep();
    fs::SyncDirectoryOf(libraryPath);
}

} // namespace kestrin
