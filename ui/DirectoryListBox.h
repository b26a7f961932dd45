#pragma once

#include <QListWidget>

#include <functional>
#include <string>
#include <vector>

namespace kestrin::window {
class DirectoryList;
}

// The directory list: the chain from the drive's root down to the open
// directory as open folders, then its subdirectories. Double-click or Enter
// opens a row: the open handler gets it, and what it throws goes to the error
// display; a single click only highlights.
class DirectoryListBox : public QListWidget {
    Q_OBJECT

  public:
    explicit DirectoryListBox(QWidget* parent = nullptr);

    // Shows the list's rows, the open one highlighted.
    void Show(const kestrin::window::DirectoryList& list);
    void OnOpen(std::function<void(int row)> handler) { onOpen_ = std::move(handler); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void Open(const QListWidgetItem* item);

    std::function<void(int)> onOpen_;
    std::vector<std::string> shown_; // the rows' paths
    int openRow_ = -1;
};
