#include "DriveComboBox.h"

#include "Application.h"
#include "DriveTable.h"

#include <QSignalBlocker>

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
    // The error stops here: it must not travel through Qt's signal.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (onChange_)
            Application::Handle(onChange_);
    });
}

void DriveComboBox::SetTable(DriveTable* table, const QString& directory) {
    table_ = table;
    const int drive = table->IndexOf(directory);
    Fill(drive >= 0 ? table->At(drive).root : QString());
}

void DriveComboBox::Fill(const QString& root) {
    const QSignalBlocker quiet(this);
    clear();
    for (int i = 0; i < table_->Count(); ++i)
        addItem(table_->Caption(i), table_->At(i).root);
    setCurrentIndex(findData(root));
}

int DriveComboBox::Drive() const {
    const QString root = currentData().toString();
    for (int i = 0; i < table_->Count(); ++i)
        if (table_->At(i).root == root)
            return i;
    return -1;
}

void DriveComboBox::showPopup() {
    // The other picker may have read the mounts already.
    table_->Refresh();
    const QString shown = currentData().toString();
    bool same = count() == table_->Count();
    for (int i = 0; same && i < count(); ++i)
        same = itemData(i).toString() == table_->At(i).root && itemText(i) == table_->Caption(i);
    if (!same)
        Fill(shown);
    QComboBox::showPopup();
}
