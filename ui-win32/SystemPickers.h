#pragma once

#include "kestrin32/window/DriveTable.h"
#include "kestrin32/window/Picker.h"

#include <string>
#include <vector>

// The pickers' view of Windows: directories through the engine's file door,
// without what Explorer hides (hidden and system files); drives by letter.
class SystemPickers : public kestrin::window::PickerSystem {
  public:
    std::vector<std::string> Subdirectories(const std::string& directory) override;
    std::vector<std::string> Files(const std::string& directory) override;
    void Enter(const std::string& directory) override;
};

inline constexpr kestrin::window::PathRules kWindowsPaths{'\\', true};

// The drives Windows has ("C:\", ...), each with its volume label where the
// drive answers at once; a drive without a medium is listed without one.
std::vector<kestrin::window::DriveTable::Drive> SystemDrives();

// The process's current directory.
std::string CurrentDirectory();
