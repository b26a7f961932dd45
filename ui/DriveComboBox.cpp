#include "DriveComboBox.h"

#include "Application.h"
#include "ShownName.h"
#include "kestrin32/window/DriveTable.h"

#include <QSignalBlocker>

namespace {

QByteArray Root(const kestrin::window::DriveTable& table, int drive) {
    return QByteArray::fromStdString(table.At(drive).root);
}

} // namespace

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
    // The error stops here: it must not travel through Qt's signal.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (onChange_)
            Application::Handle(onChange_);
    });
}

void DriveComboBox::SetTable(kestrin::window::DriveTable* table, int drive) {
    table_ = table;
    Fill(drive >= 0 ? Root(*table, drive) : QByteArray());
}

// Each row holds its drive's root: a row finds its drive by it whatever the
// table's order.
void DriveComboBox::Fill(const QByteArray& root) {
    const QSignalBlocker quiet(this);
    clear();
    for (int i = 0; i < table_->Count(); ++i)
        addItem(ShownName(table_->Caption(i)), Root(*table_, i));
    setCurrentIndex(findData(root));
}

int DriveComboBox::Drive() const {
    const QByteArray root = currentData().toByteArray();
    for (int i = 0; i < table_->Count(); ++i)
        if (Root(*table_, i) == root)
            return i;
    return -1;
}

void DriveComboBox::showPopup() {
    // The other picker may have read the mounts already.
    table_->Refresh();
    const QByteArray shown = currentData().toByteArray();
    bool same = count() == table_->Count();
    for (int i = 0; same && i < count(); ++i)
        same = itemData(i).toByteArray() == Root(*table_, i) &&
               itemText(i) == ShownName(table_->Caption(i));
    if (!same)
        Fill(shown);
    QComboBox::showPopup();
}
