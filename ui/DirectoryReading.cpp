#include "DirectoryReading.h"

#include "kestrin32/Files.h"

#include <QCollator>
#include <QFile>
#include <QLocale>

#include <algorithm>

namespace {

QStringList Read(const QString& directory, bool directories) {
    QStringList names;
    for (const std::string& name :
         kestrin::files::ListDirectory(QFile::encodeName(directory).toStdString(), directories))
        names.append(QFile::decodeName(QByteArray::fromStdString(name)));
    // As a German user reads them: "Äpfel" beside "Apfel", case aside; names
    // that collate alike keep one fixed order.
    QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        const int c = collator.compare(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

} // namespace

QStringList ReadSubdirectories(const QString& directory) {
    return Read(directory, true);
}

QStringList ReadFiles(const QString& directory) {
    return Read(directory, false);
}

void EnterDirectory(const QString& directory) {
    kestrin::files::ChangeDirectory(QFile::encodeName(directory).toStdString());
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
