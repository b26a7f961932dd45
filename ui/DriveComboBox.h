#pragma once

#include <QComboBox>

#include <functional>

class DriveTable;

// The drive list: every drive of the table by root and label. The change
// handler runs as soon as the user selects another drive; what it throws goes
// to the error display.
class DriveComboBox : public QComboBox {
    Q_OBJECT

  public:
    explicit DriveComboBox(QWidget* parent = nullptr);
    // Fills the list and shows the drive that holds directory.
    void SetTable(const DriveTable* table, const QString& directory);
    int Drive() const { return currentIndex(); }
    void OnChange(std::function<void()> handler) { onChange_ = std::move(handler); }

  private:
    std::function<void()> onChange_;
};
