#include "FileListBox.h"

#include "DirectoryReading.h"
#include "ReadableRows.h"

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new ReadableRows(this));
}

void FileListBox::SetDirectory(const QString& directory) {
    if (directory == directory_)
        return;
    const QStringList files = ReadFiles(directory);
    EnterDirectory(directory);
    directory_ = directory;
    clear();
    addItems(files);
    setCurrentRow(-1);
}

QString FileListBox::SelectedPath() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return {};
    return JoinPath(directory_, selected.first()->text());
}
