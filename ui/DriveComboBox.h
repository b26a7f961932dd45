#pragma once

#include <QComboBox>

class DriveTable;

// The drive list: every drive of the table by root and label. Change() fires
// as soon as the user selects another drive.
class DriveComboBox : public QComboBox {
    Q_OBJECT

  public:
    explicit DriveComboBox(QWidget* parent = nullptr);
    // Fills the list and shows the drive that holds directory.
    void SetTable(const DriveTable* table, const QString& directory);
    int Drive() const { return currentIndex(); }

  signals:
    void Change();
};
