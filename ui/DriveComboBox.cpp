#include "DriveComboBox.h"

#include "DriveTable.h"

#include <QSignalBlocker>

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, &DriveComboBox::Change);
}

void DriveComboBox::SetTable(const DriveTable* table, const QString& directory) {
    const QSignalBlocker quiet(this);
    clear();
    for (int i = 0; i < table->Count(); ++i)
        addItem(table->Caption(i), table->At(i).root);
    setCurrentIndex(table->IndexOf(directory));
}
