#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kestrin::window {

// How a system writes paths: its separator, and whether roots compare with
// letter case aside (drive letters).
struct PathRules {
    char separator = '/';
    bool ignoreCase = false;
};

// The drives a user can pick, each with the directory that was last current
// on it. Both pickers share one table, so a drive keeps one current
// directory, whichever picker left it there.
class DriveTable {
  public:
    struct Drive {
        std::string root;  // "/", "/home", "C:\" ...
        std::string label; // may be empty
        std::string directory;
    };
    using Source = std::function<std::vector<Drive>()>;

    // The drives of source, now and on each Refresh; startDirectory is the
    // directory of the drive that holds it.
    DriveTable(Source source, const std::string& startDirectory, PathRules rules);
    DriveTable(std::vector<Drive> drives, const std::string& startDirectory, PathRules rules);

    int Count() const { return static_cast<int>(drives_.size()); }
    const Drive& At(int index) const { return drives_.at(static_cast<std::size_t>(index)); }
    // The drive whose root holds path (the longest matching root), or -1.
    int IndexOf(const std::string& path) const;
    void Remember(int index, const std::string& directory);
    // Asks the source again: drives that went are gone, new ones come, the
    // others keep their directory. True when roots or labels changed.
    bool Refresh();
    // How a drive list shows a drive: its root (without the separator that
    // ends a drive letter's) and its label in brackets.
    std::string Caption(int index) const;
    const PathRules& Rules() const { return rules_; }

  private:
    void Sort();
    bool Holds(const std::string& root, const std::string& path) const;

    std::vector<Drive> drives_;
    Source source_;
    PathRules rules_;
};

} // namespace kestrin::window
