#include "FileListBox.h"

#include "DirectoryReading.h"
#include "ReadableRows.h"

#include <QFile>
#include <QMouseEvent>

namespace {
constexpr int kBytesRole = Qt::UserRole;
} // namespace

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new ReadableRows(this));
}

void FileListBox::SetDirectory(const QString& directory) {
    if (directory == directory_)
        return;
    const QList<EntryName> files = ReadFileNames(directory);
    EnterDirectory(directory);
    directory_ = directory;
    clear();
    for (const EntryName& name : files)
        (new QListWidgetItem(name.shown, this))->setData(kBytesRole, name.bytes);
    setCurrentRow(-1);
}

QByteArray FileListBox::SelectedBytes() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return {};
    QByteArray path = QFile::encodeName(directory_);
    if (!path.endsWith('/'))
        path += '/';
    return path + selected.first()->data(kBytesRole).toByteArray();
}

// A click beside the files keeps the chosen one: a run needs it.
void FileListBox::mousePressEvent(QMouseEvent* event) {
    if (!indexAt(event->position().toPoint()).isValid())
        return;
    QListWidget::mousePressEvent(event);
}
