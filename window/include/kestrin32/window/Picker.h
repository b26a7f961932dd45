#pragma once

#include "kestrin32/window/DriveTable.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// One drive, directory and file picker as the design couples it, and which
// directory becomes the process's current one when. A front shows the
// state and calls the handlers; what it draws is its own.
namespace kestrin::window {

// What the pickers ask of the system. Failures are the engine's IoErrors.
class PickerSystem {
  public:
    virtual ~PickerSystem() = default;
    // The names of a directory's subdirectories, and of its ordinary files
    // (no hidden or system files), in any order.
    virtual std::vector<std::string> Subdirectories(const std::string& directory) = 0;
    virtual std::vector<std::string> Files(const std::string& directory) = 0;
    // Makes directory the process's current working directory.
    virtual void Enter(const std::string& directory) = 0;
};

// The order the lists show names in, as a front has its readers expect it:
// sorts names (as the file system has them) in place.
using NameOrder = std::function<void(std::vector<std::string>& names)>;

// The file list: one directory's files in the front's order, one selectable.
class FileList {
  public:
    FileList(PickerSystem& system, const PathRules& rules, NameOrder order)
        : system_(system), rules_(rules), order_(std::move(order)) {}

    const std::string& Directory() const { return directory_; }
    const std::vector<std::string>& Names() const { return names_; }
    // row -1 selects nothing.
    void Select(int row);
    // The selected file's path, or empty.
    std::string SelectedPath() const;
    // Another directory: its files are read, none is selected, and it becomes
    // the current working directory; true then. The directory shown already
    // changes nothing. A directory that cannot be read throws and changes
    // nothing.
    bool PointAt(const std::string& directory);

  private:
    PickerSystem& system_;
    PathRules rules_;
    NameOrder order_;
    std::string directory_;
    std::vector<std::string> names_;
    int selected_ = -1;
};

// The directory list: the chain from the drive's root down to the open
// directory, then the open directory's subdirectories in the front's order.
class DirectoryList {
  public:
    struct Row {
        std::string path;
        std::string name;  // as shown: the root whole, else the last part
        int level = 0;     // depth below the root
        bool open = false; // on the chain
    };

    DirectoryList(PickerSystem& system, DriveTable& drives, NameOrder order)
        : system_(system), drives_(drives), order_(std::move(order)) {}

    const std::string& Directory() const { return directory_; }
    const std::vector<Row>& Rows() const { return rows_; }
    int OpenRow() const { return openRow_; }
    // Opens directory: reads it, makes it the current working directory and
    // the one its drive remembers. Throws the I/O error of a directory that
    // cannot be entered, changing nothing.
    void Open(const std::string& directory);

  private:
    PickerSystem& system_;
    DriveTable& drives_;
    NameOrder order_;
    std::string directory_;
    std::vector<Row> rows_;
    int openRow_ = -1;
};

// The three lists of one picker and their handlers.
class Picker {
  public:
    // order: how both lists sort their names.
    Picker(PickerSystem& system, DriveTable& drives, const NameOrder& order);

    const DirectoryList& Directories() const { return directories_; }
    const FileList& Files() const { return files_; }
    FileList& Files() { return files_; }
    // The drive the drive list shows, -1 for none.
    int Drive() const { return drive_; }

    // At start-up: the drive, the directory and the files of directory.
    void Start(const std::string& directory);
    // The drive list chose drive: the list shows it whatever happens; the
    // directory list switches to the drive's directory, and the file list
    // follows. Throws when the drive cannot be entered; the directory and
    // file lists and the working directory stay as they were.
    void ChooseDrive(int drive);
    // A row of the directory list was opened (double-click or Enter); the
    // file list follows. Throws, changing nothing, for a directory that
    // cannot be entered.
    void OpenRow(int row);
    // The drive list shows drive again after the table changed (refreshed).
    void ShowDrive(int drive) { drive_ = drive; }

  private:
    void DirectoryChanged();

    DriveTable& drives_;
    DirectoryList directories_;
    FileList files_;
    int drive_ = -1;
};

} // namespace kestrin::window
