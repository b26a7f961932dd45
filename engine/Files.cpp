#include "kestrin32/Files.h"

#include "FileSystem.h"

namespace kestrin::files {

std::vector<std::string> ListDirectory(const std::string& path, bool directories) {
    return fs::ListDirectory(path, directories);
}

void ChangeDirectory(const std::string& path) {
    fs::ChangeDirectory(path);
}

void WriteAll(int fd, const char* data, std::size_t size) {
    fs::WriteAll(fd, data, size);
}

} // namespace kestrin::files
