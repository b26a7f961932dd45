/*
 * Shows the names that a FileList holds for its directory. The user's selection goes straight to
 * the list, which keeps it and returns the selected file's full path in bytes.
 */
#include "FileListBox.h"

#include "ReadableRows.h"
#include "ShownName.h"
#include "kestrin32/window/Picker.h"

#include <QMouseEvent>

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new ReadableRows(this));
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = selectedItems();
        // Every change of selection reaches the list at once, as -1 when nothing is selected.
        list_->Select(selected.isEmpty() ? -1 : row(selected.first()));
    });
}

void FileListBox::Show() {
    if (list_->Directory() == directory_)
        return;
    directory_ = list_->Directory();
    clear();
    for (const std::string& name : list_->Names())
        addItem(ShownName(name));
    // After a refill no row is current, so nothing shows as chosen until the user picks a file.
    setCurrentRow(-1);
}

QByteArray FileListBox::SelectedBytes() const {
    return QByteArray::fromStdString(list_->SelectedPath());
}

// A click beside the files keeps the chosen one: a run needs it.
void FileListBox::mousePressEvent(QMouseEvent* event) {
    if (!indexAt(event->position().toPoint()).isValid())
        return;
    QListWidget::mousePressEvent(event);
}
