// The system's files on Windows.
//
// Paths: the engine joins names with '/' and cuts them at the last '/'
// (fs::DirectoryPrefix), so every path handed out here (ResolvePath,
// CurrentDirectory) is "C:/dir/lib", "//server/share/lib" or
// "//?/Volume{…}/lib": '/' throughout, which Win32 takes as it takes '\'.
// Paths handed in may use either, a drive letter or a share; they are UTF-8
// and become UTF-16 here, in the "\\?\" form where they are too long for
// MAX_PATH.
//
// Descriptors: this Env's own small numbers, each naming an open file; 0, 1
// and 2 are the process's standard handles.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include "Env.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrin::fs {
namespace {

// The headers hide this class behind a newer target than the one built for;
// where the system does not know it, the call fails and the older way is
// taken.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Other programs' opens must not keep a run from reading, and none of ours
// may keep a name from being replaced or removed.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The names under which a file's access rules and attributes are carried
// over to its successor, as extended attributes are on Linux.
constexpr const char* kAccessName = "windows.dacl";
constexpr const char* kAttributesName = "windows.attributes";
constexpr DWORD kCarriedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The errno value where the engine needs the meaning, else Windows' own
// number above kSystemError (WindowsErrors.cpp has its text).
int ErrorOf(DWORD code) noexcept {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return ENOENT;
    case ERROR_PATH_NOT_FOUND: // a directory on the way missing
    case ERROR_DIRECTORY:      // a file where a directory is needed
        return ENOTDIR;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_PRIVILEGE_NOT_HELD:
        return EPERM;
    case ERROR_SHARING_VIOLATION:
        // Its own text says that another program uses the file.
        return kSystemError + ERROR_SHARING_VIOLATION;
    case ERROR_LOCK_VIOLATION:
        return EWOULDBLOCK;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return EOPNOTSUPP;
    case ERROR_CALL_NOT_IMPLEMENTED:
        return ENOSYS;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_BUSY:
    case ERROR_PIPE_BUSY:
        return EBUSY;
    case ERROR_CANT_RESOLVE_FILENAME: // links that lead in a circle
        return ELOOP;
    case ERROR_NEGATIVE_SEEK:
        return EINVAL;
    case ERROR_SEEK_ON_DEVICE:
        return ESPIPE;
    case NO_ERROR: // a failure that gave no reason
        return EIO;
    default:
        return kSystemError + static_cast<int>(code);
    }
}

int LastError() noexcept {
    return ErrorOf(GetLastError());
}

// Owns a handle for the length of one call.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) noexcept : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    HANDLE Get() const noexcept { return handle_; }
    HANDLE* Receive() noexcept { return &handle_; }
    HANDLE Release() noexcept { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// EINVAL for bytes that are no UTF-8, or a NUL: no Windows name holds them.
int Wide(std::string_view utf8, std::wstring& wide) {
    wide.clear();
    if (utf8.empty())
        return 0;
    if (utf8.size() > INT_MAX)
        return ENAMETOOLONG;
    const int length = static_cast<int>(utf8.size());
    const int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (size <= 0)
        return EINVAL;
    wide.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), size);
    return wide.find(L'\0') == std::wstring::npos ? 0 : EINVAL;
}

// A name the file system holds that is no UTF-16 (a lone surrogate) comes
// out with a replacement character: it can be shown, not opened.
std::string Utf8(std::wstring_view wide) {
    if (wide.empty())
        return {};
    const int length = static_cast<int>(std::min<std::size_t>(wide.size(), INT_MAX));
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
    return text;
}

bool IsSeparator(wchar_t c) noexcept {
    return c == L'\\' || c == L'/';
}

bool EndsInSeparator(const std::string& path) noexcept {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// path as Win32 takes it. Past MAX_PATH (less the room a directory keeps for
// its names) only the "\\?\" form reaches the file, which Win32 hands on
// untouched: the full path is made here, "." and ".." and doubled
// separators resolved, as Win32 would have.
int SystemPath(const std::string& path, std::wstring& name) {
    if (path.empty())
        return ENOENT; // as open("") says
    std::wstring wide;
    if (const int error = Wide(path, wide))
        return error;
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    // No name on the way may pass the 255 UTF-16 units the file systems
    // take; said as such, rather than as whatever the call would make of it.
    for (std::size_t start = 0; start <= wide.size();) {
        std::size_t end = wide.find(L'\\', start);
        if (end == std::wstring::npos)
            end = wide.size();
        if (end - start > 255)
            return ENAMETOOLONG;
        start = end + 1;
    }
    if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) {
        name = std::move(wide);
        return 0;
    }
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return LastError();
    if (needed <= MAX_PATH - 12) {
        name = std::move(wide);
        return 0;
    }
    std::wstring full(needed, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (got == 0)
        return LastError();
    if (got >= needed)
        return ENAMETOOLONG; // the current directory grew meanwhile
    full.resize(got);
    name = full.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
    return 0;
}

// A path the system gave back, as the engine takes it (see the top).
std::string EnginePath(std::wstring path) {
    if (path.starts_with(L"\\\\?\\UNC\\"))
        path.erase(2, 6); // "\\?\UNC\server" -> "\\server"
    else if (path.starts_with(L"\\\\?\\") && path.size() >= 6 && path[5] == L':')
        path.erase(0, 4); // "\\?\C:\dir" -> "C:\dir"
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return Utf8(path);
}

bool IsDirectoryAttribute(DWORD attributes) noexcept {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether name, without the separators it ends in, is something other than
// a directory.
bool IsOtherThanDirectory(std::wstring name) {
    while (name.size() > 1 && IsSeparator(name.back()))
        name.pop_back();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !IsDirectoryAttribute(attributes);
}

bool IsDirectoryName(const std::string& path) {
    std::wstring name;
    return SystemPath(path, name) == 0 && IsDirectoryAttribute(GetFileAttributesW(name.c_str()));
}

// What GetFileInformationByHandle tells. Wine (8.0) refuses that call for
// the standard handles it made of a shell's redirection, whose volume it
// cannot name; the classes it does answer give the rest, the volume as 0.
BOOL InformationOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& information) noexcept {
    if (GetFileInformationByHandle(handle, &information))
        return TRUE;
    const DWORD code = GetLastError();
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    FILE_ID_INFO id{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
        !GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        SetLastError(code);
        return FALSE;
    }
    // The id's upper half is 0 on NTFS, where the lower is the file index.
    std::uint64_t lower = 0, upper = 0;
    static_assert(sizeof id.FileId.Identifier == 2 * sizeof lower);
    std::memcpy(&lower, id.FileId.Identifier, sizeof lower);
    std::memcpy(&upper, id.FileId.Identifier + sizeof lower, sizeof upper);
    const std::uint64_t index = lower ^ upper;
    const auto time = static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart);
    const auto size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    information = {};
    information.dwFileAttributes = basic.FileAttributes;
    information.ftLastWriteTime = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    information.dwVolumeSerialNumber = static_cast<DWORD>(id.VolumeSerialNumber);
    information.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    information.nFileSizeLow = static_cast<DWORD>(size);
    information.nNumberOfLinks = standard.NumberOfLinks;
    information.nFileIndexHigh = static_cast<DWORD>(index >> 32);
    information.nFileIndexLow = static_cast<DWORD>(index);
    return TRUE;
}

bool IsDirectoryHandle(HANDLE handle) noexcept {
    BY_HANDLE_FILE_INFORMATION information{};
    return InformationOf(handle, information) && IsDirectoryAttribute(information.dwFileAttributes);
}

// A handle of the existing file path names; a name that ends in a separator
// must be a directory, as on POSIX.
int OpenName(const std::string& path, DWORD access, DWORD flags, Handle& handle) {
    std::wstring name;
    if (const int error = SystemPath(path, name))
        return error;
    *handle.Receive() =
        CreateFileW(name.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    const bool directoryOnly = EndsInSeparator(path);
    if (handle.Get() == INVALID_HANDLE_VALUE) {
        const int error = LastError();
        return directoryOnly && IsOtherThanDirectory(name) ? ENOTDIR : error;
    }
    if (directoryOnly && GetFileType(handle.Get()) == FILE_TYPE_DISK &&
        !IsDirectoryHandle(handle.Get())) {
        CloseHandle(handle.Release());
        return ENOTDIR;
    }
    return 0;
}

// ReadFile and WriteFile take a DWORD; a short transfer is allowed.
DWORD Piece(std::size_t size) noexcept {
    return static_cast<DWORD>(std::min<std::size_t>(size, DWORD{1} << 30));
}

// Nanoseconds since 1970: counted from 1601, as the system keeps it, they
// would have passed INT64_MAX in 1893.
std::int64_t UnixNanoseconds(const FILETIME& time) noexcept {
    constexpr std::int64_t k1601To1970 = 116'444'736'000'000'000; // in 100 ns
    const auto ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime) & INT64_MAX);
    std::int64_t nanoseconds = 0;
    if (__builtin_mul_overflow(ticks - k1601To1970, 100, &nanoseconds))
        return INT64_MAX;
    return nanoseconds;
}

// A reparse point that names another file (a symbolic link, a junction) is
// a link; others (a file held in the cloud, a deduplicated one) are the file.
bool IsLinkTo(HANDLE handle) noexcept {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
        return true;
    return IsReparseTagNameSurrogate(tag.ReparseTag);
}

// nameItself: the handle was opened on a link rather than through it.
int StatusOf(HANDLE handle, bool nameItself, FileStatus& status) {
    using Kind = FileStatus::Kind;
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_CHAR: // a console, NUL, a serial port
        status = {.kind = Kind::Device, .mode = 0666};
        return 0;
    case FILE_TYPE_PIPE:
        status = {.kind = Kind::Pipe, .mode = 0666};
        return 0;
    default:
        if (GetLastError() != NO_ERROR)
            return LastError();
        status = {.kind = Kind::Other, .mode = 0666};
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!InformationOf(handle, information))
        return LastError();
    const DWORD attributes = information.dwFileAttributes;
    const bool directory = IsDirectoryAttribute(attributes);
    Kind kind = directory ? Kind::Directory : Kind::Regular;
    if (nameItself && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTo(handle))
        kind = Kind::Link;
    // The read-only attribute is all the system has of permission bits that
    // every program sees alike.
    Mode mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    if (directory)
        mode |= 0111;
    const auto wide = [](DWORD high, DWORD low) {
        return static_cast<std::uint64_t>(high) << 32 | low;
    };
    status = {.kind = kind,
              .volume = information.dwVolumeSerialNumber,
              .id = wide(information.nFileIndexHigh, information.nFileIndexLow),
              .size = wide(information.nFileSizeHigh, information.nFileSizeLow),
              .links = information.nNumberOfLinks,
              .mode = mode,
              .owner = 0,
              .group = 0,
              .modified = UnixNanoseconds(information.ftLastWriteTime)};
    return 0;
}

// One open file, shared by the descriptors Duplicate makes of it, as dup(2)
// shares one: one handle, so that its file pointer and its lock are theirs
// together, and the handle closes with the last of them (which also lets go
// of the lock, as flock's does).
class OpenFile {
  public:
    // owned false: a standard handle, which the C runtime's descriptors and
    // the console code go on using after this Env's descriptor is closed.
    OpenFile(HANDLE handle, bool owned) noexcept
        : handle_(handle), owned_(owned), disk_(GetFileType(handle) == FILE_TYPE_DISK) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (owned_ && handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }

    HANDLE Get() const noexcept { return handle_; }
    // A file with a file pointer, not a pipe or a console.
    bool Disk() const noexcept { return disk_; }
    bool directory = false; // open for its entries only: a read is EISDIR
    bool readable = true;   // what the handle may do; the standard handles
    bool writable = true;   // are left to the system to refuse
    std::atomic<bool> locked{false};

    // Held while the file pointer is used, so that ReadAt's move of it and
    // back is never seen by a Read or Write of another thread.
    std::unique_lock<std::mutex> HoldPosition() {
        return disk_ ? std::unique_lock<std::mutex>(position_) : std::unique_lock<std::mutex>();
    }

    int Close() noexcept {
        if (!owned_ || handle_ == INVALID_HANDLE_VALUE)
            return 0;
        return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) ? 0 : LastError();
    }

  private:
    HANDLE handle_;
    bool owned_;
    bool disk_;
    std::mutex position_;
};

using File = std::shared_ptr<OpenFile>;

void PutRandomLetters(std::string& name, std::size_t at, std::random_device& random) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (std::size_t i = at; i < name.size(); ++i)
        name[i] = kLetters[random() % (sizeof kLetters - 1)];
}

// Renames the file of handle (open with DELETE access) to name, a full
// path. flags: FileRenameInfoEx's, or for FileRenameInfo whether what has
// the name is replaced.
BOOL RenameHandle(HANDLE handle, const std::wstring& name, FILE_INFO_BY_HANDLE_CLASS infoClass,
                  DWORD flags) {
    const std::size_t bytes = name.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    if (infoClass == kFileRenameInfoEx)
        info->Flags = flags;
    else
        info->ReplaceIfExists = flags != 0;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(info->FileName, name.data(), bytes);
    return SetFileInformationByHandle(handle, infoClass, info, static_cast<DWORD>(buffer.size()));
}

// The error of a rename class the system or file system does not know.
bool Unknown(DWORD code) noexcept {
    return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ||
           code == ERROR_INVALID_FUNCTION || code == ERROR_CALL_NOT_IMPLEMENTED;
}

// The full "\\?\" path of name: a rename by handle takes no relative one.
int FullPath(const std::string& path, std::wstring& full) {
    std::wstring name;
    if (const int error = SystemPath(path, name))
        return error;
    if (name.starts_with(L"\\\\?\\") || name.starts_with(L"\\\\.\\")) {
        full = std::move(name);
        return 0;
    }
    const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return LastError();
    std::wstring buffer(needed, L'\0');
    const DWORD got = GetFullPathNameW(name.c_str(), needed, buffer.data(), nullptr);
    if (got == 0)
        return LastError();
    if (got >= needed)
        return ENAMETOOLONG;
    buffer.resize(got);
    full = buffer.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + buffer.substr(2) : L"\\\\?\\" + buffer;
    return 0;
}

// The name the system keeps for an open file, where it is a DOS one
// ("\??\C:\dir\lib"), in the "\\?\" form. Wine (8.0) keeps those, and its
// GetFinalPathNameByHandleW gives up past MAX_PATH.
bool DosNameOf(HANDLE handle, std::wstring& name) {
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    if (query == nullptr)
        return false;
    struct ObjectName { // OBJECT_NAME_INFORMATION
        USHORT length;
        USHORT capacity;
        PWSTR buffer;
    };
    constexpr int kObjectNameInformation = 1;
    std::vector<ObjectName> space(1 + 65536 / sizeof(ObjectName));
    const auto bytes = static_cast<ULONG>(space.size() * sizeof(ObjectName));
    if (query(handle, kObjectNameInformation, space.data(), bytes, nullptr) != 0)
        return false;
    const std::wstring_view kept(space[0].buffer, space[0].length / sizeof(wchar_t));
    if (!kept.starts_with(L"\\??\\"))
        return false; // "\Device\HarddiskVolume1\dir": no drive in it
    name = L"\\\\?\\";
    name += kept.substr(4);
    return true;
}

// Without a rename of POSIX semantics (Windows before 10 1607, FAT, exFAT,
// most network shares, Wine 8.0) no file can be replaced while any handle
// holds it open, and the run holds the library open for its lock. There the
// old file steps aside under a hidden name first, the new one takes its
// name, and the old one goes when its last handle closes. Not one step, but
// the name always has one of the two files: a failure of the second rename
// puts the old one back. denied is what the plain replace said.
DWORD ReplaceInTwoSteps(HANDLE from, const std::string& to, const std::wstring& target,
                        DWORD denied) {
    Handle old(CreateFileW(target.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (old.Get() == INVALID_HANDLE_VALUE) {
        // Another program's open without FILE_SHARE_DELETE is the reason.
        const DWORD code = GetLastError();
        return code == ERROR_SHARING_VIOLATION ? code : denied;
    }
    const std::size_t slash = to.find_last_of("/\\");
    std::string aside =
        (slash == std::string::npos ? std::string() : to.substr(0, slash + 1)) + ".~XXXXXX";
    std::random_device random;
    DWORD code = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && code == ERROR_FILE_EXISTS; ++attempt) {
        PutRandomLetters(aside, aside.size() - 6, random);
        std::wstring name;
        if (FullPath(aside, name) != 0)
            return ERROR_INVALID_NAME;
        code = RenameHandle(old.Get(), name, FileRenameInfo, 0) ? NO_ERROR : GetLastError();
        if (code == ERROR_ALREADY_EXISTS)
            code = ERROR_FILE_EXISTS;
    }
    if (code != NO_ERROR)
        return code;
    if (!RenameHandle(from, target, FileRenameInfo, 0)) {
        code = GetLastError();
        (void)RenameHandle(old.Get(), target, FileRenameInfo, 0);
        return code;
    }
    FILE_DISPOSITION_INFO remove{TRUE};
    (void)SetFileInformationByHandle(old.Get(), FileDispositionInfo, &remove, sizeof remove);
    return NO_ERROR;
}

class Windows final : public Env {
  public:
    int Open(const std::string& path, int flags, int& fd) override {
        // Nothing waits for a writer on Windows: kNonBlocking asks for nothing.
        const bool writing = (flags & kForWriting) != 0;
        Handle handle;
        // Reading takes a directory too, as open(2) does; only writing one
        // is refused.
        int error = OpenName(path, writing ? GENERIC_WRITE : GENERIC_READ,
                             writing ? 0 : FILE_FLAG_BACKUP_SEMANTICS, handle);
        if (error == EACCES && writing && IsDirectoryName(path))
            error = EISDIR;
        if (error != 0)
            return error;
        const File file = std::make_shared<OpenFile>(handle.Release(), true);
        file->directory = file->Disk() && IsDirectoryHandle(file->Get());
        if ((flags & kDirectory) && !file->directory)
            return ENOTDIR;
        if (writing && file->directory)
            return EISDIR;
        file->readable = !writing;
        file->writable = writing;
        fd = Insert(file);
        return 0;
    }

    int CreateUnique(std::string& pathTemplate, int& fd) override {
        if (!pathTemplate.ends_with("XXXXXX"))
            return EINVAL;
        std::string name = pathTemplate;
        std::random_device random;
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            PutRandomLetters(name, name.size() - 6, random);
            std::wstring wide;
            if ((error = SystemPath(name, wide)) != 0)
                return error;
            Handle handle(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (handle.Get() == INVALID_HANDLE_VALUE) {
                error = LastError();
                continue;
            }
            fd = Insert(std::make_shared<OpenFile>(handle.Release(), true));
            pathTemplate = std::move(name);
            return 0;
        }
        return error;
    }

    int Duplicate(int fd, int& copy) override {
        const File file = Find(fd);
        if (!file)
            return EBADF;
        copy = Insert(file);
        return 0;
    }

    int Close(int fd) override {
        File file;
        {
            const std::lock_guard lock(mutex_);
            if (fd < 0 || static_cast<std::size_t>(fd) >= files_.size())
                return EBADF;
            if (fd < kStandard && standardUnseen_[fd]) {
                standardUnseen_[fd] = false;
                return 0;
            }
            file = std::move(files_[static_cast<std::size_t>(fd)]);
        }
        if (!file)
            return EBADF;
        // Another descriptor of the open file, or a call on another thread,
        // keeps the handle open.
        return file.use_count() == 1 ? file->Close() : 0;
    }

    int Read(int fd, char* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        File file;
        if (const int error = FindReadable(fd, file))
            return error;
        DWORD read = 0;
        BOOL done = FALSE;
        {
            const std::unique_lock position = file->HoldPosition();
            done = ReadFile(file->Get(), buffer, Piece(size), &read, nullptr);
        }
        if (!done) {
            const DWORD code = GetLastError();
            // A pipe whose writer has gone ends as a file does.
            if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF)
                return 0;
            return ErrorOf(code);
        }
        got = read;
        return 0;
    }

    int ReadAt(int fd, char* buffer, std::size_t size, Offset offset, std::size_t& got) override {
        got = 0;
        File file;
        if (const int error = FindReadable(fd, file))
            return error;
        if (!file->Disk())
            return ESPIPE;
        if (offset < 0)
            return EINVAL;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
        // A read at an offset on a handle not opened for overlapped reads
        // leaves the file pointer behind what it read; it is put back, as
        // pread leaves the offset alone.
        const std::unique_lock position = file->HoldPosition();
        LARGE_INTEGER was{};
        if (!SetFilePointerEx(file->Get(), LARGE_INTEGER{}, &was, FILE_CURRENT))
            return LastError();
        DWORD read = 0;
        const BOOL done = ReadFile(file->Get(), buffer, Piece(size), &read, &at);
        const DWORD code = done ? NO_ERROR : GetLastError();
        if (!SetFilePointerEx(file->Get(), was, nullptr, FILE_BEGIN))
            return LastError();
        if (!done)
            return code == ERROR_HANDLE_EOF ? 0 : ErrorOf(code);
        got = read;
        return 0;
    }

    int Write(int fd, const char* data, std::size_t size, std::size_t& written) override {
        written = 0;
        const File file = Find(fd);
        if (!file)
            return EBADF;
        if (!file->writable || file->directory)
            return EBADF;
        DWORD done = 0;
        {
            const std::unique_lock position = file->HoldPosition();
            if (!WriteFile(file->Get(), data, Piece(size), &done, nullptr))
                return LastError();
        }
        written = done;
        return 0;
    }

    // Windows writes past its cache only for handles opened so
    // (FILE_FLAG_NO_BUFFERING), never for one already open.
    int SetDirect(int fd, bool) override { return Find(fd) ? EINVAL : EBADF; }

    int Sync(int fd) override {
        const File file = Find(fd);
        if (!file)
            return EBADF;
        // A directory's entries are the file system's to keep (NTFS logs
        // them), and FlushFileBuffers needs write access, which a handle
        // opened for reading has not: nothing was written through it.
        if (file->directory || !file->writable)
            return 0;
        return FlushFileBuffers(file->Get()) ? 0 : LastError();
    }

    int StartWriteback(int fd, Offset, Offset) override { return Find(fd) ? 0 : EBADF; }

    int Status(int fd, FileStatus& status) override {
        const File file = Find(fd);
        return file ? StatusOf(file->Get(), false, status) : EBADF;
    }

    int StatusOfPath(const std::string& path, FileStatus& status) override {
        Handle handle;
        if (const int error =
                OpenName(path, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS, handle))
            return error;
        return StatusOf(handle.Get(), false, status);
    }

    int StatusOfName(const std::string& path, FileStatus& status) override {
        Handle handle;
        if (const int error =
                OpenName(path, FILE_READ_ATTRIBUTES,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, handle))
            return error;
        return StatusOf(handle.Get(), true, status);
    }

    int CheckWritable(const std::string& path) override {
        DWORD attributes = 0;
        if (const int error = AttributesOf(path, attributes))
            return error;
        // On a directory the read-only attribute keeps nothing from being
        // written (Explorer marks customised folders with it).
        if (!IsDirectoryAttribute(attributes) && (attributes & FILE_ATTRIBUTE_READONLY))
            return EACCES;
        return 0;
    }

    // No directory keeps its names for their owners, as a sticky one does.
    int CheckRemovable(const std::string& path) override {
        DWORD attributes = 0;
        return AttributesOf(path, attributes);
    }

    // Windows has no flag that pins a name whatever the permissions say.
    int NameFlags(const std::string& path, unsigned& flags) override {
        DWORD attributes = 0;
        if (const int error = AttributesOf(path, attributes))
            return error;
        flags = 0;
        return 0;
    }

    // Of the permission bits only "writable by the owner" has a counterpart.
    int SetMode(int fd, Mode mode) override {
        const File file = Find(fd);
        if (!file)
            return EBADF;
        FILE_BASIC_INFO basic{};
        if (!GetFileInformationByHandleEx(file->Get(), FileBasicInfo, &basic, sizeof basic))
            return LastError();
        const DWORD attributes = (mode & 0200) ? basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY
                                               : basic.FileAttributes | FILE_ATTRIBUTE_READONLY;
        if (attributes == basic.FileAttributes)
            return 0;
        // Times of 0 are left as they are; attributes of 0 would be too.
        FILE_BASIC_INFO changed{};
        changed.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
        return SetFileInformationByHandle(file->Get(), FileBasicInfo, &changed, sizeof changed)
                   ? 0
                   : LastError();
    }

    // Files have no owner or group the engine could carry over.
    int SetOwner(int fd, UserId owner, UserId group) override {
        if (!Find(fd))
            return EBADF;
        return owner == kUnchanged && group == kUnchanged ? 0 : EOPNOTSUPP;
    }

    // What a file keeps beside its bytes and a new file would not have:
    // who may do what with it (the DACL, inherited entries as they stand)
    // and its hidden, system, archive and indexing attributes. Alternate
    // data streams are not carried.
    int ListAttributes(int fd, std::string& names) override {
        const File file = Find(fd);
        if (!file)
            return EBADF;
        if (!file->Disk() || file->directory)
            return EOPNOTSUPP;
        names.assign(kAccessName).push_back('\0');
        names.append(kAttributesName).push_back('\0');
        return 0;
    }

    int GetAttribute(int fd, const char* name, std::string& value) override {
        const File file = Find(fd);
        if (!file)
            return EBADF;
        if (std::string_view(name) == kAccessName) {
            DWORD size = 0;
            (void)GetKernelObjectSecurity(file->Get(), DACL_SECURITY_INFORMATION, nullptr, 0,
                                          &size);
            if (size == 0)
                return LastError();
            value.assign(size, '\0');
            return GetKernelObjectSecurity(file->Get(), DACL_SECURITY_INFORMATION, value.data(),
                                           size, &size)
                       ? 0
                       : LastError();
        }
        if (std::string_view(name) == kAttributesName) {
            FILE_BASIC_INFO basic{};
            if (!GetFileInformationByHandleEx(file->Get(), FileBasicInfo, &basic, sizeof basic))
                return LastError();
            const DWORD kept = basic.FileAttributes & kCarriedAttributes;
            value.assign(reinterpret_cast<const char*>(&kept), sizeof kept);
            return 0;
        }
        return ENODATA;
    }

    int SetAttribute(int fd, const char* name, std::string_view value) override {
        const File file = Find(fd);
        if (!file)
            return EBADF;
        if (std::string_view(name) == kAccessName) {
            if (value.size() < sizeof(SECURITY_DESCRIPTOR_RELATIVE))
                return EINVAL;
            std::string descriptor(value);
            // The run's handle may write the file, not its DACL.
            Handle changing(ReOpenFile(file->Get(), WRITE_DAC, kShareAll, 0));
            if (changing.Get() == INVALID_HANDLE_VALUE)
                return LastError();
            return SetKernelObjectSecurity(changing.Get(), DACL_SECURITY_INFORMATION,
                                           descriptor.data())
                       ? 0
                       : LastError();
        }
        if (std::string_view(name) == kAttributesName) {
            DWORD kept = 0;
            if (value.size() != sizeof kept)
                return EINVAL;
            std::memcpy(&kept, value.data(), sizeof kept);
            FILE_BASIC_INFO basic{};
            if (!GetFileInformationByHandleEx(file->Get(), FileBasicInfo, &basic, sizeof basic))
                return LastError();
            const DWORD attributes =
                (basic.FileAttributes & ~kCarriedAttributes) | (kept & kCarriedAttributes);
            if (attributes == basic.FileAttributes)
                return 0;
            FILE_BASIC_INFO changed{}; // times of 0 stay as they are
            changed.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
            return SetFileInformationByHandle(file->Get(), FileBasicInfo, &changed, sizeof changed)
                       ? 0
                       : LastError();
        }
        return ENOTSUP;
    }

    int Lock(int fd, bool wait) override {
        const File file = Find(fd);
        if (!file)
            return EBADF;
        // A second descriptor of the open file has it already, as with flock.
        if (file->locked)
            return 0;
        // Windows' locks keep others from reading and writing the bytes they
        // cover: one byte far past any end keeps nothing from anyone.
        OVERLAPPED at{};
        at.Offset = 0;
        at.OffsetHigh = 0xFFFFFFFF;
        const DWORD how = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
        if (!LockFileEx(file->Get(), how, 0, 1, 0, &at))
            return LastError();
        file->locked = true;
        return 0;
    }

    int ResolvePath(const std::string& path, std::string& resolved) override {
        Handle handle;
        if (const int error =
                OpenName(path, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS, handle))
            return error;
        switch (GetFileType(handle.Get())) {
        case FILE_TYPE_DISK:
            break;
        case FILE_TYPE_PIPE:
            return ENOENT; // no path of its own, as on POSIX
        default: {
            // A device (NUL, CON) is its name.
            std::wstring full;
            if (const int error = FullPath(path, full))
                return error;
            resolved = EnginePath(std::move(full));
            return 0;
        }
        }
        std::wstring final;
        // A volume without a drive letter is named by its GUID instead.
        for (const DWORD volume : {VOLUME_NAME_DOS, VOLUME_NAME_GUID}) {
            final.assign(MAX_PATH, L'\0');
            DWORD got = 0;
            for (;;) {
                got = GetFinalPathNameByHandleW(handle.Get(), final.data(),
                                                static_cast<DWORD>(final.size()),
                                                FILE_NAME_NORMALIZED | volume);
                if (got < final.size())
                    break;
                final.resize(got);
            }
            if (got != 0) {
                final.resize(got);
                resolved = EnginePath(std::move(final));
                return 0;
            }
        }
        const DWORD code = GetLastError();
        if (!DosNameOf(handle.Get(), final))
            return ErrorOf(code);
        resolved = EnginePath(std::move(final));
        return 0;
    }

    int CurrentDirectory(std::string& path) override {
        std::wstring current(MAX_PATH, L'\0');
        for (;;) {
            const DWORD got =
                GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
            if (got == 0)
                return LastError();
            if (got < current.size()) {
                current.resize(got);
                break;
            }
            current.resize(got);
        }
        path = EnginePath(std::move(current));
        return 0;
    }

    int ChangeDirectory(const std::string& path) override {
        std::wstring name;
        if (const int error = SystemPath(path, name))
            return error;
        return SetCurrentDirectoryW(name.c_str()) ? 0 : LastError();
    }

    // A rename by handle with POSIX semantics replaces in one step a file
    // that others (this run's lock among them) hold open with
    // FILE_SHARE_DELETE, which a plain one does not (Windows 10 1607 on,
    // NTFS). ReplaceFileW is never used: without a backup name it can lose
    // the target on failure. A copy never stands in for a rename.
    int Rename(const std::string& from, const std::string& to) override {
        std::wstring target;
        if (const int error = FullPath(to, target))
            return error;
        DWORD code = NO_ERROR;
        {
            std::wstring source;
            if (const int error = SystemPath(from, source))
                return error;
            // The name is renamed, not what a link of that name leads to.
            Handle handle(
                CreateFileW(source.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (handle.Get() == INVALID_HANDLE_VALUE)
                return LastError();
            code =
                RenameHandle(handle.Get(), target, kFileRenameInfoEx,
                             FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS)
                    ? NO_ERROR
                    : GetLastError();
            if (Unknown(code)) {
                code = RenameHandle(handle.Get(), target, FileRenameInfo, TRUE) ? NO_ERROR
                                                                                : GetLastError();
                if (code == ERROR_ACCESS_DENIED && !IsDirectoryName(to) && !IsDirectoryName(from))
                    code = ReplaceInTwoSteps(handle.Get(), to, target, code);
            }
        }
        if (Unknown(code)) {
            std::wstring source;
            if (const int error = SystemPath(from, source))
                return error;
            code = MoveFileExW(source.c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                       ? NO_ERROR
                       : GetLastError();
        }
        if (code == NO_ERROR)
            return 0;
        if (code == ERROR_ACCESS_DENIED && IsDirectoryName(to) && !IsDirectoryName(from))
            return EISDIR; // as rename(2) says of a file over a directory
        return ErrorOf(code);
    }

    int Remove(const std::string& path) override {
        std::wstring name;
        if (const int error = SystemPath(path, name))
            return error;
        if (DeleteFileW(name.c_str()))
            return 0;
        const DWORD code = GetLastError();
        if (code != ERROR_ACCESS_DENIED)
            return ErrorOf(code);
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (IsDirectoryAttribute(attributes))
            return EISDIR; // as unlink(2) says on Linux
        // A file's read-only attribute keeps its name as well; on POSIX the
        // name is the directory's, which may be written.
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
            return ErrorOf(code);
        if (!SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
            return ErrorOf(code);
        if (DeleteFileW(name.c_str()))
            return 0;
        const int error = LastError();
        SetFileAttributesW(name.c_str(), attributes);
        return error;
    }

    int Link(const std::string& from, const std::string& to) override {
        std::wstring source, name;
        if (const int error = SystemPath(from, source))
            return error;
        if (const int error = SystemPath(to, name))
            return error;
        if (CreateHardLinkW(name.c_str(), source.c_str(), nullptr))
            return 0;
        const DWORD code = GetLastError();
        // A directory takes no second name, as link(2) says.
        if (code == ERROR_ACCESS_DENIED && IsDirectoryAttribute(GetFileAttributesW(source.c_str())))
            return EPERM;
        return ErrorOf(code);
    }

    int ListDirectory(const std::string& path, std::vector<std::string>& names) override {
        std::wstring directory;
        if (const int error = SystemPath(path, directory))
            return error;
        std::wstring pattern = directory;
        if (!IsSeparator(pattern.back()) && pattern.back() != L':')
            pattern += L'\\';
        pattern += L'*';
        WIN32_FIND_DATAW entry{};
        const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                               FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            const DWORD attributes = GetFileAttributesW(directory.c_str());
            // A drive's root has no "." to find when it is empty.
            if (code == ERROR_FILE_NOT_FOUND && IsDirectoryAttribute(attributes)) {
                names.clear();
                return 0;
            }
            if (attributes != INVALID_FILE_ATTRIBUTES && !IsDirectoryAttribute(attributes))
                return ENOTDIR;
            return ErrorOf(code);
        }
        std::vector<std::string> found;
        DWORD code = NO_ERROR;
        try {
            do {
                const std::wstring_view name = entry.cFileName;
                if (name != L"." && name != L"..")
                    found.push_back(Utf8(name));
            } while (FindNextFileW(search, &entry));
            code = GetLastError();
        } catch (...) {
            FindClose(search);
            throw;
        }
        FindClose(search);
        if (code != ERROR_NO_MORE_FILES)
            return ErrorOf(code);
        names = std::move(found);
        return 0;
    }

    // No mask takes bits from new files: they are writable unless marked.
    int CreationMask(Mode& mask) override {
        mask = 0;
        return 0;
    }

    bool FilesOutliveProcess() const noexcept override { return true; }

  private:
    static constexpr int kStandard = 3;

    // The standard handles are looked up at the first use of their
    // descriptor, after the process has been set up.
    // The open file of fd where it may be read: EBADF or EISDIR otherwise.
    int FindReadable(int fd, File& file) {
        file = Find(fd);
        if (!file)
            return EBADF;
        if (file->directory)
            return EISDIR;
        return file->readable ? 0 : EBADF;
    }

    File Find(int fd) {
        const std::lock_guard lock(mutex_);
        if (fd < 0 || static_cast<std::size_t>(fd) >= files_.size())
            return nullptr;
        if (fd < kStandard && standardUnseen_[fd]) {
            standardUnseen_[fd] = false;
            static constexpr DWORD kWhich[kStandard] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                                        STD_ERROR_HANDLE};
            const HANDLE handle = GetStdHandle(kWhich[fd]);
            if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
                files_[static_cast<std::size_t>(fd)] = std::make_shared<OpenFile>(handle, false);
        }
        return files_[static_cast<std::size_t>(fd)];
    }

    // The lowest free number past the standard ones: a file must never take
    // the place of a closed standard handle, which the C runtime still
    // means.
    int Insert(File file) {
        const std::lock_guard lock(mutex_);
        const auto free = std::find(files_.begin() + kStandard, files_.end(), nullptr);
        if (free != files_.end()) {
            *free = std::move(file);
            return static_cast<int>(free - files_.begin());
        }
        files_.push_back(std::move(file));
        return static_cast<int>(files_.size() - 1);
    }

    static int AttributesOf(const std::string& path, DWORD& attributes) {
        std::wstring name;
        if (const int error = SystemPath(path, name))
            return error;
        attributes = GetFileAttributesW(name.c_str());
        return attributes == INVALID_FILE_ATTRIBUTES ? LastError() : 0;
    }

    // Calls come from the run's thread and the writing thread at once.
    std::mutex mutex_;
    std::vector<File> files_ = std::vector<File>(kStandard);
    bool standardUnseen_[kStandard] = {true, true, true};
};

} // namespace

Env& SystemEnv() noexcept {
    static Windows env;
    return env;
}

} // namespace kestrin::fs
