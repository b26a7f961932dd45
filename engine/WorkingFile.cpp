#include "WorkingFile.h"

#include "EngineError.h"
#include "LineReader.h"

#include <cerrno>
#include <vector>

#include <unistd.h>

namespace kestrin {
namespace {

const std::string kUniquePrefix = std::string(WorkingFile::kName) + ".";

// Removes a half-made file when an error leaves its scope.
class TemporaryName {
  public:
    explicit TemporaryName(std::string path) : path_(std::move(path)) {}
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    void Keep() noexcept { path_.clear(); }

  private:
    std::string path_;
};

} // namespace

WorkingFile::WorkingFile() : file_(fs::CreateUnique(kUniquePrefix, path_)), writer_(file_.Get()) {}

WorkingFile::~WorkingFile() {
    if (!complete_ && !path_.empty())
        ::unlink(path_.c_str());
}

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
        complete_ = true;
    }

    // The old platform cannot delete a file its user may not write.
    const struct stat library = fs::StatPath(libraryPath);
    fs::CheckWritable(libraryPath);
    const mode_t mode = library.st_mode & 07777;
    fs::SetMode(file_.Get(), mode);
    fs::Sync(file_.Get());
    file_.Close();

    if (fs::Rename(path_, libraryPath)) {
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
    TemporaryName removeOnError(copyPath);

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
