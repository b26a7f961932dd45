/*
 * Forwards the public directory listing and changing calls to the fs functions, acting on the
 * system Env.
 */
#include "kestrin32/Files.h"

#include "FileSystem.h"

namespace kestrin {

std::vector<std::string> ListDirectory(const std::string& path, bool directories) {
    return fs::ListDirectory(fs::SystemEnv(), path, directories);
}

void ChangeDirectory(const std::string& path) {
    fs::ChangeDirectory(fs::SystemEnv(), path);
}

} // namespace kestrin
