#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The pickers' view of the file system. Failures are the engine's I/O errors,
// so that they read as every other file error does.

// The names of the directory's subdirectories, or of its regular files,
// sorted by name in German collation, case aside; hidden (dot) entries are
// left out.
QStringList ReadSubdirectories(const QString& directory);
// A name as the file system has it (bytes) and as it is shown: a name that is
// not UTF-8 shows as Latin-1, which every byte is.
struct EntryName {
    QString shown;
    QByteArray bytes;
};
QList<EntryName> ReadFileNames(const QString& directory);
QString ShownName(const QByteArray& bytes);

// Makes directory the process's current working directory.
void EnterDirectory(const QString& directory);

// directory and name joined by one "/".
QString JoinPath(const QString& directory, const QString& name);

// The chain of directories from root down to directory, both included.
QStringList DirectoryChain(const QString& root, const QString& directory);
