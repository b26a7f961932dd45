/*
 * Small path and selection helpers for the window's handlers. DirectoryChain and SelectedPath both
 * build their paths with JoinPath.
 */
#include "kestrin32/window/Selection.h"

#include "kestrin32/EngineError.h"
#include "kestrin32/MergeEngine.h"

namespace kestrin::window {

int SelectedSymbolType(std::span<const bool> checked) {
    int type = MergeEngine::kNoSymbolType;
    // The last checked button wins: {false, true, false, true} gives 4.
    for (std::size_t k = 0; k < checked.size(); ++k)
        if (checked[k])
            type = static_cast<int>(k) + 1;
    return type;
}

std::string JoinPath(const std::string& directory, const std::string& name, char separator) {
    // A root such as "C:\" takes name directly, giving "C:\x" rather than "C:\\x".
    if (!directory.empty() && directory.back() == separator)
        return directory + name;
    return directory + separator + name;
}

std::string SelectedPath(const std::string& directory, const std::string& name, char separator) {
    if (name.empty())
        return {};
    return JoinPath(directory, name, separator);
}

std::vector<std::string> DirectoryChain(const std::string& root, const std::string& directory,
                                        char separator) {
    std::vector<std::string> chain{root};
    std::string path = root;
    std::size_t at = root.size();
    while (at < directory.size()) {
        std::size_t end = directory.find(separator, at);
        if (end == std::string::npos)
            end = directory.size();
        // Empty segments from doubled or trailing separators add no level.
        if (end > at) {
            path = JoinPath(path, directory.substr(at, end - at), separator);
            chain.push_back(path);
        }
        // Past the last segment this exceeds the size, which ends the loop.
        at = end + 1;
    }
    return chain;
}

std::string ErrorDisplayText(const std::exception& error) {
    return WithFullStop(MessageOf(error));
}

} // namespace kestrin::window
