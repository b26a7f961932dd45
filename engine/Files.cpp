#include "kestrin32/Files.h"

#include "FileSystem.h"

namespace kestrin::files {

std::vector<std::string> ListDirectory(const std::string& path, bool directories) {
    return fs::ListDirectory(fs::PosixEnv(), path, directories);
}

void ChangeDirectory(const std::string& path) {
    fs::ChangeDirectory(fs::PosixEnv(), path);
}

void WriteAll(int fd, const char* data, std::size_t size) {
    fs::WriteAll(fs::PosixEnv(), fd, data, size);
}

} // namespace kestrin::files
