#include "TestFiles.h"
#include "WindowsText.h"

#include <winternl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <stdexcept>

namespace testing_support {
namespace {

namespace sfs = std::filesystem;

// An absolute path in the form that goes past MAX_PATH: "\\?\C:\dir".
std::wstring LongForm(const std::string& utf8) {
    std::wstring wide = Wide(utf8);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return L"\\\\?\\" + wide;
}

// A std::string path would be read in the ANSI code page; a long one needs
// the long form, which only an absolute path has.
sfs::path Native(const std::string& utf8) {
    // A colon in the second place marks a drive-letter path; only those of 240 bytes or more take
    // the long form, and relative paths never do.
    const bool absolute = utf8.size() > 2 && utf8[1] == ':';
    return sfs::path(absolute && utf8.size() >= 240 ? LongForm(utf8) : Wide(utf8));
}

// Everything below a directory and the directory itself, read-only files
// too, however long their paths.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Following the dot entries would recurse into the directory itself or its parent.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
                continue;
            }
            // A read-only file cannot be deleted until this clears its attribute; failures are
            // ignored.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(child.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // Removed last, once its entries are gone; it stays if anything was left inside.
    RemoveDirectoryW(path.c_str());
}

} // namespace

std::string ReadFile(const std::string& path) {
    std::ifstream in(Native(path), std::ios::binary | std::ios::ate);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // Opening at the end makes tellg give the size for the buffer.
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(Native(path), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return sfs::exists(sfs::symlink_status(Native(path), ec));
}

std::vector<std::string> ListDirectory(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : sfs::directory_iterator(Native(path)))
        names.push_back(Utf8(entry.path().filename().native()));
    std::sort(names.begin(), names.end());
    return names;
}

void MakeHardLink(const std::string& existing, const std::string& name) {
    // CreateHardLinkW takes the new name first, the reverse of this function's parameters.
    if (!CreateHardLinkW(Wide(name).c_str(), Wide(existing).c_str(), nullptr))
        throw std::runtime_error("cannot link " + name + " to " + existing);
}

void MakeDirectory(const std::string& path) {
    if (!CreateDirectoryW(Native(path).c_str(), nullptr))
        throw std::runtime_error("cannot make " + path);
}

void RemoveFile(const std::string& path) {
    // Failure is ignored.
    DeleteFileW(Wide(path).c_str());
}

// SystemExtendedHandleInformation, which winternl.h leaves out. The system's
// handle table, counted for this process, since GetProcessHandleCount
// answers 0 under Wine.
constexpr auto kHandleTable = static_cast<SYSTEM_INFORMATION_CLASS>(64);
// Mirrors one entry of the extended handle table; field sizes and order must match the system's
// layout, since entries are read in place.
struct HandleEntry {
    void* object;
    ULONG_PTR process;
    ULONG_PTR handle;
    ULONG access;
    USHORT creatorBackTrace;
    USHORT type;
    ULONG attributes;
    ULONG reserved;
};
struct HandleTable {
    ULONG_PTR count;
    ULONG_PTR reserved;
    // Declared with one element but followed in memory by count entries.
    HandleEntry entries[1];
};

std::vector<char> HandlesOfTheSystem() {
    // Starts at 1 MiB and grows to the larger of double the size or the size the call reports,
    // until the table fits; any other failure status throws.
    std::vector<char> table(1 << 20);
    ULONG size = 0;
    NTSTATUS status;
    while ((status = NtQuerySystemInformation(kHandleTable, table.data(),
                                              static_cast<ULONG>(table.size()), &size)) ==
           static_cast<NTSTATUS>(0xC0000004)) // STATUS_INFO_LENGTH_MISMATCH
        table.resize(std::max<std::size_t>(2 * table.size(), size));
    if (status != 0)
        throw std::runtime_error("NtQuerySystemInformation failed");
    return table;
}

// The handles of files alone: Wine opens others (events, keys, sections)
// for itself the first time a call needs them. The type of a file handle is
// that of one opened here of the program itself.
int OpenDescriptorCount() {
    wchar_t self[MAX_PATH + 1];
    // A result of MAX_PATH + 1 means the name was cut short.
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        throw std::runtime_error("GetModuleFileNameW failed");
    const HANDLE probe = CreateFileW(self, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open the program itself");
    // The snapshot is taken while the probe is open, so the probe appears in it.
    const std::vector<char> table = HandlesOfTheSystem();
    CloseHandle(probe);
    const auto& handles = *reinterpret_cast<const HandleTable*>(table.data());
    const ULONG_PTR process = GetCurrentProcessId();
    const auto entries = std::span(handles.entries, handles.count);
    // Matching on process id and handle value finds the probe, whose type identifies file handles.
    const auto probed = std::find_if(entries.begin(), entries.end(), [&](const HandleEntry& entry) {
        return entry.process == process && entry.handle == reinterpret_cast<ULONG_PTR>(probe);
    });
    if (probed == entries.end())
        throw std::runtime_error("the handle table lacks a handle just opened");
    int count = 0;
    for (const HandleEntry& entry : entries)
        count += entry.process == process && entry.type == probed->type;
    return count - 1; // the probe
}

bool PosixSystem() {
    return false;
}

ScratchDirectory::ScratchDirectory(const std::string& base) {
    std::wstring in = Wide(base);
    if (in.empty()) {
        wchar_t temp[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        if (length == 0 || length > MAX_PATH)
            throw std::runtime_error("GetTempPathW failed");
        // GetTempPathW returns the length without the terminator; a value above the buffer size is
        // the size it needed.
        in.assign(temp, length - 1); // without its trailing backslash
    }
    // Windows has no mkdtemp: a random name, until one is new.
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[32];
        // Twenty-four random bits give six hex digits; the leading backslash joins the name
        // directly onto the base.
        swprintf(name, 32, L"\\kestrin32-test-%06x", static_cast<unsigned>(random() & 0xFFFFFF));
        const std::wstring path = in + name;
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            path_ = Utf8(path);
            return;
        }
        // Any error other than an existing name would recur on retry, so the loop stops and
        // throws.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw std::runtime_error("cannot make a scratch directory in " + Utf8(in));
}

ScratchDirectory::~ScratchDirectory() {
    // The long form lets RemoveTree reach paths past MAX_PATH.
    RemoveTree(LongForm(path_));
}

CurrentDirectory::CurrentDirectory(const std::string& path)
    : previous_(Utf8(sfs::current_path().native())) {
    // If this throws, the destructor never runs and the working directory is unchanged.
    sfs::current_path(Native(path));
}

CurrentDirectory::~CurrentDirectory() {
    std::error_code ec;
    // Errors are swallowed so the destructor never throws.
    sfs::current_path(Native(previous_), ec);
}

} // namespace testing_support
