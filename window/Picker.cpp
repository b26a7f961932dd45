/*
 * Keeps one picker's drive choice, directory list and file list in step. Each handler opens a
 * directory through DirectoryList::Open, then DirectoryChanged points the file list at that same
 * directory. Both lists read and enter a directory before storing anything.
 */
#include "kestrin32/window/Picker.h"

#include "kestrin32/window/Selection.h"

namespace kestrin::window {

void FileList::Select(int row) {
    // Any row outside the names, -1 included, clears the selection.
    selected_ = row >= 0 && row < static_cast<int>(names_.size()) ? row : -1;
}

std::string FileList::SelectedPath() const {
    if (selected_ < 0)
        return {};
    return window::SelectedPath(directory_, names_[static_cast<std::size_t>(selected_)],
                                rules_.separator);
}

bool FileList::PointAt(const std::string& directory) {
    // Reopening the shown directory keeps its names and the current selection.
    if (directory == directory_)
        return false;
    // Reading and entering come before any member changes, so a throw from either leaves the list
    // as it was.
    std::vector<std::string> names = system_.Files(directory);
    system_.Enter(directory);
    order_(names);
    directory_ = directory;
    names_ = std::move(names);
    selected_ = -1;
    return true;
}

void DirectoryList::Open(const std::string& directory) {
    std::vector<std::string> subdirectories = system_.Subdirectories(directory);
    system_.Enter(directory);
    order_(subdirectories);
    directory_ = directory;
    const int drive = drives_.IndexOf(directory);
    if (drive >= 0)
        drives_.Remember(drive, directory);

    const char separator = drives_.Rules().separator;
    // Without a drive holding directory, the chain starts at a lone separator.
    const std::string root = drive >= 0 ? drives_.At(drive).root : std::string(1, separator);
    const std::vector<std::string> chain = DirectoryChain(root, directory, separator);
    rows_.clear();
    for (std::size_t level = 0; level < chain.size(); ++level) {
        const std::string& path = chain[level];
        // With root "/" and directory "/home/a", the rows read "/", "home" and "a" at levels 0, 1
        // and 2, and the subdirectories follow at level 3.
        rows_.push_back({path, level == 0 ? path : path.substr(path.rfind(separator) + 1),
                         static_cast<int>(level), true});
    }
    for (const std::string& name : subdirectories)
        rows_.push_back(
            {JoinPath(directory, name, separator), name, static_cast<int>(chain.size()), false});
    // This is the open directory's row, the last one on the chain.
    openRow_ = static_cast<int>(chain.size()) - 1;
}

Picker::Picker(PickerSystem& system, DriveTable& drives, const NameOrder& order)
    : drives_(drives), directories_(system, drives, order), files_(system, drives.Rules(), order) {}

void Picker::Start(const std::string& directory) {
    drive_ = drives_.IndexOf(directory);
    directories_.Open(directory);
    DirectoryChanged();
}

void Picker::ChooseDrive(int drive) {
    // This is set before the open, so it stays even when opening throws or drive is negative.
    drive_ = drive;
    if (drive < 0)
        return;
    directories_.Open(drives_.At(drive).directory);
    DirectoryChanged();
}

void Picker::OpenRow(int row) {
    const auto& rows = directories_.Rows();
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    // The path is copied: opening rebuilds the rows.
    const std::string path = rows[static_cast<std::size_t>(row)].path;
    directories_.Open(path);
    DirectoryChanged();
}

void Picker::DirectoryChanged() {
    files_.PointAt(directories_.Directory());
}

} // namespace kestrin::window
