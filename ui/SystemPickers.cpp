/*
 * Connects the pickers to a POSIX file system through the engine's listing and directory calls.
 * The drive list comes from Qt's mounted volumes, dropping pseudo file systems, the system's own
 * trees, repeated roots and roots that are not directories. "/" is added when no kept volume has
 * it.
 */
#include "SystemPickers.h"

#include "kestrin32/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <filesystem>

namespace {

// Only exact type names match, so each FUSE variant has to be listed under its full "fuse." name.
bool IsPseudoFileSystem(const QByteArray& type) {
    static const QSet<QByteArray> pseudo = {
        "proc",     "sysfs",      "cgroup",    "cgroup2",    "devpts",          "devtmpfs",
        "mqueue",   "debugfs",    "tracefs",   "securityfs", "pstore",          "bpf",
        "configfs", "fusectl",    "hugetlbfs", "autofs",     "binfmt_misc",     "efivarfs",
        "nsfs",     "rpc_pipefs", "selinuxfs", "ramfs",      "fuse.gvfsd-fuse", "fuse.portal"};
    return pseudo.contains(type);
}

// The system's own trees hold no files a user would pick.
bool IsSystemTree(const QString& root) {
    // The trailing '/' makes only whole path components match: "/device" is kept, while "/dev/shm"
    // is dropped.
    for (const char* tree : {"/proc", "/sys", "/dev"})
        if (root == tree || root.startsWith(QString(tree) + '/'))
            return true;
    return false;
}

} // namespace

// The flag picks directories (true) or files (false) from the same listing.
std::vector<std::string> SystemPickers::Subdirectories(const std::string& directory) {
    return kestrin::ListDirectory(directory, true);
}

std::vector<std::string> SystemPickers::Files(const std::string& directory) {
    return kestrin::ListDirectory(directory, false);
}

void SystemPickers::Enter(const std::string& directory) {
    kestrin::ChangeDirectory(directory);
}

std::vector<kestrin::window::DriveTable::Drive> MountedDrives() {
    std::vector<kestrin::window::DriveTable::Drive> drives;
    QSet<QString> roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || IsPseudoFileSystem(volume.fileSystemType()))
            continue;
        const QString root = volume.rootPath();
        // A root mounted more than once is listed once, as the first volume found there.
        if (roots.contains(root) || IsSystemTree(root) || !QFileInfo(root).isDir())
            continue;
        roots.insert(root);
        drives.push_back({QFile::encodeName(root).toStdString(), volume.name().toStdString(), {}});
    }
    // "/" is added even when its own volume was skipped, for example as not ready.
    if (!roots.contains("/"))
        drives.push_back({"/", {}, {}});
    return drives;
}

std::string CurrentDirectory() {
    // The error_code overload does not throw, and on failure it gives an empty path, so the result
    // is an empty string.
    std::error_code failed;
    return std::filesystem::current_path(failed).string();
}
