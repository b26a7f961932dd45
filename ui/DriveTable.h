#pragma once

#include <QList>
#include <QString>

#include <functional>

// The drives a user can pick: mounted file systems, each with the directory
// that was last current on it. Both pickers share one table, so a drive
// keeps one current directory, whichever picker left it there.
class DriveTable {
  public:
    struct Drive {
        QString root;  // "/", "/home", ...
        QString label; // may be empty
        QString directory;
    };

    // The mounted file systems that hold files (no proc, sysfs, cgroup ...),
    // each at its root, and startDirectory on the drive that holds it.
    static DriveTable FromSystem(const QString& startDirectory);
    // For a given set of roots (tests).
    DriveTable(QList<Drive> drives, const QString& startDirectory);
    // Drives as source gives them, then and on each Refresh (tests).
    DriveTable(std::function<QList<Drive>()> source, const QString& startDirectory);

    int Count() const { return drives_.size(); }
    const Drive& At(int index) const { return drives_.at(index); }
    // The drive whose root holds path (the longest matching root).
    int IndexOf(const QString& path) const;
    void Remember(int index, const QString& directory) { drives_[index].directory = directory; }
    // Reads the mounts again (a table with a source only): drives that
    // were unmounted go, new ones come, the others keep their directory.
    // True when the table changed.
    bool Refresh();
    // How the drive list shows a drive: its root and its label.
    QString Caption(int index) const;

  private:
    void Sort();

    QList<Drive> drives_;
    std::function<QList<Drive>()> source_;
};
