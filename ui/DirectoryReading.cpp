#include "DirectoryReading.h"

#include "EngineError.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Kind { Directory, File };

bool IsKind(const std::string& path, Kind kind) {
    struct stat st {};
    // A name that vanished while listing is simply not shown.
    if (::stat(path.c_str(), &st) != 0)
        return false;
    return kind == Kind::Directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

QStringList Read(const QString& directory, Kind kind) {
    const std::string dir = QFile::encodeName(directory).toStdString();
    std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(dir.c_str()), ::closedir);
    if (!stream)
        throw kestrin::IoError::FromErrno(errno);
    QStringList names;
    errno = 0;
    while (const dirent* entry = ::readdir(stream.get())) {
        if (entry->d_name[0] != '.' && IsKind(dir + "/" + entry->d_name, kind))
            names.append(QFile::decodeName(entry->d_name));
        errno = 0;
    }
    if (errno != 0)
        throw kestrin::IoError::FromErrno(errno);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

} // namespace

QStringList ReadSubdirectories(const QString& directory) {
    return Read(directory, Kind::Directory);
}

QStringList ReadFiles(const QString& directory) {
    return Read(directory, Kind::File);
}

void EnterDirectory(const QString& directory) {
    if (::chdir(QFile::encodeName(directory).constData()) != 0)
        throw kestrin::IoError::FromErrno(errno);
}

QString JoinPath(const QString& directory, const QString& name) {
    return directory.endsWith('/') ? directory + name : directory + '/' + name;
}

QStringList DirectoryChain(const QString& root, const QString& directory) {
    QStringList chain{root};
    QString rest = directory.mid(root.size());
    QString path = root;
    for (const QString& part : rest.split('/', Qt::SkipEmptyParts)) {
        path = JoinPath(path, part);
        chain.append(path);
    }
    return chain;
}
