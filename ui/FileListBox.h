#pragma once

#include <QListWidget>

#include <string>

namespace kestrin::window {
class FileList;
}

// The file list: the files of one directory, one selectable at a time; the
// selection is the list's.
class FileListBox : public QListWidget {
    Q_OBJECT

  public:
    explicit FileListBox(QWidget* parent = nullptr);
    void SetList(kestrin::window::FileList* list) { list_ = list; }

    // Shows the list's files when it points at another directory than the
    // one shown, none selected; the directory shown keeps its selection.
    void Show();
    // The selected file's full path as the file system has it (the name's
    // own bytes), or empty.
    QByteArray SelectedBytes() const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    kestrin::window::FileList* list_ = nullptr;
    std::string directory_; // as the file system has it
};
