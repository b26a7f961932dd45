/*
 * Builds the pickable drives from the mounted volumes, dropping pseudo file systems, system trees
 * and repeated roots, and always adding "/". The table keeps its drives sorted by root, each with
 * a remembered directory. Refresh reads the source again and carries each directory over by root.
 * IndexOf finds the drive for a path by the longest root that holds it.
 */
#include "DriveTable.h"

#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>

namespace {

bool IsPseudoFileSystem(const QByteArray& type) {
    static const QSet<QByteArray> pseudo = {
        "proc",     "sysfs",      "cgroup",    "cgroup2",    "devpts",          "devtmpfs",
        "mqueue",   "debugfs",    "tracefs",   "securityfs", "pstore",          "bpf",
        "configfs", "fusectl",    "hugetlbfs", "autofs",     "binfmt_misc",     "efivarfs",
        "nsfs",     "rpc_pipefs", "selinuxfs", "ramfs",      "fuse.gvfsd-fuse", "fuse.portal"};
    // The whole type string must match, so "fuse.portal" is dropped but any other fuse type stays.
    return pseudo.contains(type);
}

// The system's own trees hold no files a user would pick.
bool IsSystemTree(const QString& root) {
    for (const char* tree : {"/proc", "/sys", "/dev"})
        if (root == tree || root.startsWith(QString(tree) + '/'))
            return true;
    return false;
}

bool Holds(const QString& root, const QString& path) {
    // The root "/" holds every absolute path. Any other root holds itself and what lies under it,
    // so "/home" holds "/home/ann" but not "/homes".
    if (root == "/")
        return path.startsWith('/');
    return path == root || path.startsWith(root + '/');
}

} // namespace

namespace {

QList<DriveTable::Drive> MountedDrives() {
    QList<DriveTable::Drive> drives;
    QSet<QString> roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || IsPseudoFileSystem(volume.fileSystemType()))
            continue;
        const QString root = volume.rootPath();
        // The first volume at a root wins; later mounts at the same root are skipped.
        if (roots.contains(root) || IsSystemTree(root) || !QFileInfo(root).isDir())
            continue;
        roots.insert(root);
        drives.append({root, volume.name(), root});
    }
    // "/" is added with an empty label when no volume reported it, so a table read from the system
    // always has it.
    if (!roots.contains("/"))
        drives.append({"/", QString(), "/"});
    return drives;
}

} // namespace

DriveTable DriveTable::FromSystem(const QString& startDirectory) {
    return DriveTable(MountedDrives, startDirectory);
}

DriveTable::DriveTable(std::function<QList<Drive>()> source, const QString& startDirectory)
    : DriveTable(source(), startDirectory) {
    // The source is stored after the delegated constructor has already taken the first reading, so
    // Refresh reads it anew.
    source_ = std::move(source);
}

bool DriveTable::Refresh() {
    if (!source_)
        return false;
    QList<Drive> drives = source_();
    // Each drive takes the remembered directory of the old entry with the same root; a new drive
    // gets its directory from Sort.
    for (Drive& drive : drives)
        for (const Drive& known : drives_)
            if (known.root == drive.root)
                drive.directory = known.directory;
    std::swap(drives, drives_);
    Sort();
    // Both lists are sorted by root at this point, so a position-by-position check finds any
    // added, removed or relabelled drive. A changed directory alone does not count as a change.
    if (drives.size() != drives_.size())
        return true;
    for (int i = 0; i < drives.size(); ++i)
        if (drives[i].root != drives_[i].root || drives[i].label != drives_[i].label)
            return true;
    return false;
}

void DriveTable::Sort() {
    std::sort(drives_.begin(), drives_.end(),
              [](const Drive& a, const Drive& b) { return a.root < b.root; });
    for (Drive& drive : drives_)
        if (drive.directory.isEmpty())
            drive.directory = drive.root;
}

DriveTable::DriveTable(QList<Drive> drives, const QString& startDirectory)
    : drives_(std::move(drives)) {
    Sort();
    const int start = IndexOf(startDirectory);
    // A start directory that lies on no drive leaves every drive at its root.
    if (start >= 0)
        drives_[start].directory = startDirectory;
}

int DriveTable::IndexOf(const QString& path) const {
    int best = -1;
    // The longest root wins: for "/home/ann" with "/" and "/home" mounted, "/home" is chosen.
    for (int i = 0; i < drives_.size(); ++i)
        if (Holds(drives_[i].root, path) &&
            (best < 0 || drives_[i].root.size() > drives_[best].root.size()))
            best = i;
    return best;
}

QString DriveTable::Caption(int index) const {
    const Drive& drive = drives_.at(index);
    // The label comes after two spaces in brackets; a drive without a label shows only its root.
    return drive.label.isEmpty() ? drive.root : drive.root + "  [" + drive.label + "]";
}
