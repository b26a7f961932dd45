/*
 * Turns engine directory listings into sorted names, decoding each file-system name for display.
 * It also offers path helpers: joining two parts, changing the working directory, and listing the
 * chain of directories from a root down.
 */
#include "DirectoryReading.h"

#include "kestrin32/Files.h"

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>

namespace {

QList<EntryName> Read(const QString& directory, bool directories) {
    QList<EntryName> names;
    for (const std::string& name :
         kestrin::files::ListDirectory(QFile::encodeName(directory).toStdString(), directories)) {
        const QByteArray bytes = QByteArray::fromStdString(name);
        names.append({ShownName(bytes), bytes});
    }
    // As a German user reads them: "Äpfel" beside "Apfel", case aside; names
    // that collate alike keep one fixed order.
    QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const EntryName& a, const EntryName& b) {
        const int c = collator.compare(a.shown, b.shown);
        if (c != 0)
            return c < 0;
        return a.shown != b.shown ? a.shown < b.shown : a.bytes < b.bytes;
    });
    return names;
}

} // namespace

QString ShownName(const QByteArray& bytes) {
    // The decoder is stateless, so nothing carries over from earlier input. One bad sequence
    // anywhere turns the whole name into Latin-1, never a mix of the two.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString shown = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : shown;
}

QStringList ReadSubdirectories(const QString& directory) {
    QStringList shown;
    for (const EntryName& name : Read(directory, true))
        shown.append(name.shown);
    return shown;
}

QList<EntryName> ReadFileNames(const QString& directory) {
    return Read(directory, false);
}

void EnterDirectory(const QString& directory) {
    kestrin::files::ChangeDirectory(QFile::encodeName(directory).toStdString());
}

QString JoinPath(const QString& directory, const QString& name) {
    // Avoids a double slash after a root: "/" and "a" give "/a", and "/home" and "a" give
    // "/home/a".
    return directory.endsWith('/') ? directory + name : directory + '/' + name;
}

QStringList DirectoryChain(const QString& root, const QString& directory) {
    QStringList chain{root};
    // Expects directory to start with root; the rest is split on slashes with empty parts dropped.
    // Root "/home" with "/home/ann/docs" gives "/home", "/home/ann" and "/home/ann/docs".
    QString rest = directory.mid(root.size());
    QString path = root;
    for (const QString& part : rest.split('/', Qt::SkipEmptyParts)) {
        path = JoinPath(path, part);
        chain.append(path);
    }
    return chain;
}
