#pragma once

#include "kestrin32/window/DriveTable.h"
#include "kestrin32/window/Picker.h"

#include <string>
#include <vector>

// The pickers' view of a POSIX system: directories through the engine's file
// door, without dot entries; names and paths as the file system has them
// (bytes). Drives are the mounted file systems that hold files.
class SystemPickers : public kestrin::window::PickerSystem {
  public:
    std::vector<std::string> Subdirectories(const std::string& directory) override;
    std::vector<std::string> Files(const std::string& directory) override;
    void Enter(const std::string& directory) override;
};

inline constexpr kestrin::window::PathRules kPosixPaths{'/', false};

// The mounted file systems that hold files (no proc, sysfs, cgroup ...), each
// at its root; "/" always.
std::vector<kestrin::window::DriveTable::Drive> MountedDrives();

// The process's current directory, empty when it has none (removed).
std::string CurrentDirectory();
