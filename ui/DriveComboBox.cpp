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

void DriveComboBox::SetTable(const DriveTable* table, const QString& directory) {
    const QSignalBlocker quiet(this);
    clear();
    for (int i = 0; i < table->Count(); ++i)
        addItem(table->Caption(i), table->At(i).root);
    setCurrentIndex(table->IndexOf(directory));
}
