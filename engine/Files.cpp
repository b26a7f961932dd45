#include "kestrin32/Files.h"

#include "FileSystem.h"

namespace kestrin::files {

std::vector<std::string> ListDirectory(const std::string& path, bool directories) {
    return fs::ListDirectory(fs::SystemEnv(), path, directories);
}

void ChangeDirectory(const std::string& path) {
    fs::ChangeDirectory(fs::SystemEnv(), path);
}

void WriteAll(int fd, const char* data, std::size_t size) {
    fs::WriteAll(fs::SystemEnv(), fd, data, size);
}

} // namespace kestrin::files
