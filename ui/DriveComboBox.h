#pragma once

#include <QComboBox>

#include <functional>

namespace kestrin::window {
class DriveTable;
}

// The drive list: every drive of the table by root and label. The change
// handler runs as soon as the user selects another drive; what it throws goes
// to the error display.
class DriveComboBox : public QComboBox {
    Q_OBJECT

  public:
    explicit DriveComboBox(QWidget* parent = nullptr);
    // Fills the list and shows drive (-1: none).
    void SetTable(kestrin::window::DriveTable* table, int drive);
    // The chosen drive's place in the table, -1 for one that is gone.
    int Drive() const;
    // Reads the mounts again as the list opens: a stick may have gone.
    void showPopup() override;
    void OnChange(std::function<void()> handler) { onChange_ = std::move(handler); }

  private:
    void Fill(const QByteArray& root);

    kestrin::window::DriveTable* table_ = nullptr;
    std::function<void()> onChange_;
};
