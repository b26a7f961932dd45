#pragma once

#include <QListWidget>

#include <functional>

class DriveTable;

// The directory list: the chain from the drive's root down to the current
// directory as open folders, then its subdirectories. Double-click or Enter
// opens a directory; a single click only highlights it.
class DirectoryListBox : public QListWidget {
    Q_OBJECT

  public:
    explicit DirectoryListBox(QWidget* parent = nullptr);
    void SetTable(DriveTable* table) { table_ = table; }

    QString Directory() const { return directory_; }
    // Shows the directory that the drive last had, as SetDirectory does.
    void SetDrive(int drive);
    // Shows directory and makes it the current working directory; then calls
    // the change handler. Throws the I/O error of a directory that cannot be
    // entered, changing nothing. A plain call, so that an error of the
    // handler travels back through it.
    void SetDirectory(const QString& directory);
    void OnChange(std::function<void()> handler) { onChange_ = std::move(handler); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void Open(const QListWidgetItem* item);

    DriveTable* table_ = nullptr;
    std::function<void()> onChange_;
    QString directory_;
    int openRow_ = -1; // the row of directory_
};
