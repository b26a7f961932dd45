/*
 * Gives tests POSIX file operations on byte-string paths: whole-file reads and writes, existence
 * checks, sorted listings, hard links, directories, unlinking and counting this process's open
 * descriptors. ScratchDirectory creates a unique directory with mkdtemp. When it is destroyed, it
 * first gives the owner full permissions on every directory in the tree, so that removing the tree
 * can enter and empty each one. CurrentDirectory saves the working directory before switching and
 * restores it when destroyed.
 */
#include "TestFiles.h"

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

std::string ReadFile(const std::string& path) {
    // Opening at the end makes tellg report the file size, which sizes the buffer before seeking
    // back to read everything.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling symlink still counts as existing; any
    // error is swallowed and reads as absent.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::vector<std::string> ListDirectory(const std::string& path) {
    std::vector<std::string> names;
    // Throws on a missing or unreadable directory; entries arrive in no set order, hence the sort.
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void MakeHardLink(const std::string& existing, const std::string& name) {
    if (::link(existing.c_str(), name.c_str()) != 0)
        throw std::runtime_error("cannot link " + name + " to " + existing);
}

void MakeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + path);
}

// Failure, such as a missing file, is ignored.
void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
}

int OpenDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

bool PosixSystem() {
    return true;
}

ScratchDirectory::ScratchDirectory(const std::string& base) {
    const std::string in = base.empty() ? "/tmp" : base;
    std::string pattern = in + "/kestrin32-test-XXXXXX";
    // mkdtemp replaces the six X characters in place and creates the directory, so pattern becomes
    // the new path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed in " + in);
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ec;
    // Tests may leave directories without write or search permission.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    // Each directory gains owner permissions when it is visited, before the iterator descends into
    // it on the next step; symlinks are skipped so nothing outside the tree is changed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    // Errors are swallowed here and above, so the destructor never throws.
    std::filesystem::remove_all(path_, ec);
}

CurrentDirectory::CurrentDirectory(const std::string& path)
    : previous_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(path);
}

CurrentDirectory::~CurrentDirectory() {
    std::error_code ec;
    // Errors are ignored so the destructor cannot throw; if the constructor's switch threw, no
    // object exists and nothing is restored.
    std::filesystem::current_path(previous_, ec);
}

} // namespace testing_support
