/*
 * Serves the pickers on Windows: directory listings without hidden or system entries, entering a
 * directory as the process's current one, the drive letters with labels for fixed and RAM disks,
 * and the current directory as UTF-8.
 */
#include "SystemPickers.h"

#include "Text.h"
#include "kestrin32/Files.h"

#include <windows.h>

#include <algorithm>

namespace {

std::vector<std::string> Visible(const std::string& directory, bool directories) {
    std::vector<std::string> names = kestrin::ListDirectory(directory, directories);
    // A backslash is added unless already there, so "C:\" stays as it is and "C:\Work" becomes
    // "C:\Work\".
    const std::wstring prefix = Wide(directory.ends_with('\\') ? directory : directory + '\\');
    // An entry whose attributes cannot be read stays listed; only a readable hidden or system bit
    // removes it.
    std::erase_if(names, [&](const std::string& name) {
        const DWORD attributes = GetFileAttributesW((prefix + Wide(name)).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    });
    return names;
}

} // namespace

std::vector<std::string> SystemPickers::Subdirectories(const std::string& directory) {
    return Visible(directory, true);
}

std::vector<std::string> SystemPickers::Files(const std::string& directory) {
    return Visible(directory, false);
}

void SystemPickers::Enter(const std::string& directory) {
    kestrin::ChangeDirectory(directory);
}

std::vector<kestrin::window::DriveTable::Drive> SystemDrives() {
    std::vector<kestrin::window::DriveTable::Drive> drives;
    // No box of the system's own for a drive without a medium.
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
    const DWORD mask = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        // Bit n of the mask is drive 'A' + n; bit 2, for example, is "C:\".
        if ((mask & (1u << letter)) == 0)
            continue;
        const std::wstring root = {static_cast<wchar_t>(L'A' + letter), L':', L'\\'};
        wchar_t label[MAX_PATH + 1] = {};
        const UINT type = GetDriveTypeW(root.c_str());
        // Removable and network drives may take long to answer: no label.
        if (type == DRIVE_FIXED || type == DRIVE_RAMDISK)
            if (!GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                                       nullptr, 0))
                label[0] = L'\0';
        drives.push_back({Utf8(root), Utf8(label), {}});
    }
    // Puts back the error mode the process had before the scan.
    SetErrorMode(mode);
    return drives;
}

std::string CurrentDirectory() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    std::wstring path(needed, L'\0');
    const DWORD got = GetCurrentDirectoryW(needed, path.data());
    // The first call counts the terminating null and the second does not, so "C:\Work" gives
    // needed 8, got 7, and the null is cut off.
    path.resize(std::min(got, needed));
    return Utf8(path);
}
