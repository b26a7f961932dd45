/*
 * Keeps a list of drives sorted by root, each with a label and the directory last used on it, and
 * maps paths to the drive that holds them under the given separator and case rules. One
 * constructor takes a fixed list. The other takes a source that is called once at construction and
 * again on each Refresh. Refresh keeps the remembered directories of roots that are still present.
 * Sorting also gives every drive without a directory its root as the directory.
 */
#include "kestrin32/window/DriveTable.h"

#include <algorithm>
#include <cctype>

namespace kestrin::window {

namespace {

// Case is folded byte by byte with tolower, so only single-byte letters fold.
bool SameText(const std::string& a, const std::string& b, bool ignoreCase) {
    if (!ignoreCase)
        return a == b;
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

} // namespace

// source() runs before source_ is set, so the delegated constructor sees only its result. The
// function is kept for Refresh.
DriveTable::DriveTable(Source source, const std::string& startDirectory, PathRules rules)
    : DriveTable(source(), startDirectory, rules) {
    source_ = std::move(source);
}

DriveTable::DriveTable(std::vector<Drive> drives, const std::string& startDirectory,
                       PathRules rules)
    : drives_(std::move(drives)), rules_(rules) {
    Sort();
    // The start directory is remembered only on the drive that holds it. A path on no drive is
    // dropped.
    if (const int start = IndexOf(startDirectory); start >= 0)
        drives_[static_cast<std::size_t>(start)].directory = startDirectory;
}

bool DriveTable::Holds(const std::string& root, const std::string& path) const {
    const char separator = rules_.separator;
    // A root that ends in the separator already marks the boundary, so a plain prefix test is
    // enough.
    if (!root.empty() && root.back() == separator) {
        // "C:\" holds "C:" too, "/" every absolute path.
        const std::string bare = root.substr(0, root.size() - 1);
        if (!bare.empty() && SameText(path, bare, rules_.ignoreCase))
            return true;
        return path.size() >= root.size() &&
               SameText(path.substr(0, root.size()), root, rules_.ignoreCase);
    }
    if (SameText(path, root, rules_.ignoreCase))
        return true;
    // Without a trailing separator the root must be followed by one, so "/home" holds "/home/a"
    // but not "/homework".
    return path.size() > root.size() && path[root.size()] == separator &&
           SameText(path.substr(0, root.size()), root, rules_.ignoreCase);
}

int DriveTable::IndexOf(const std::string& path) const {
    int best = -1;
    // The longest holding root wins, and ties keep the first. With roots "/" and "/home", the path
    // "/home/a" goes to "/home". The result is -1 when no root holds the path.
    for (int i = 0; i < Count(); ++i)
        if (Holds(At(i).root, path) && (best < 0 || At(i).root.size() > At(best).root.size()))
            best = i;
    return best;
}

void DriveTable::Remember(int index, const std::string& directory) {
    drives_.at(static_cast<std::size_t>(index)).directory = directory;
}

bool DriveTable::Refresh() {
    if (!source_)
        return false;
    std::vector<Drive> drives = source_();
    // Roots are matched exactly here, without the case rule.
    for (Drive& drive : drives)
        for (const Drive& known : drives_)
            if (known.root == drive.root)
                drive.directory = known.directory;
    // After the swap, drives holds the old list so it can be compared with the new one.
    std::swap(drives, drives_);
    Sort();
    // A change is reported only when the count, a root or a label differs. Remembered directories
    // are not compared.
    if (drives.size() != drives_.size())
        return true;
    for (std::size_t i = 0; i < drives.size(); ++i)
        if (drives[i].root != drives_[i].root || drives[i].label != drives_[i].label)
            return true;
    return false;
}

void DriveTable::Sort() {
    std::sort(drives_.begin(), drives_.end(),
              [](const Drive& a, const Drive& b) { return a.root < b.root; });
    for (Drive& drive : drives_)
        if (drive.directory.empty())
            drive.directory = drive.root;
}

std::string DriveTable::Caption(int index) const {
    const Drive& drive = At(index);
    std::string shown = drive.root;
    // A trailing separator is dropped unless the root is that separator alone, so "C:\" shows as
    // "C:" while "/" stays "/".
    if (shown.size() > 1 && shown.back() == rules_.separator)
        shown.pop_back();
    return drive.label.empty() ? shown : shown + "  [" + drive.label + "]";
}

} // namespace kestrin::window
