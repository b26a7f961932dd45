#pragma once

#include <QListWidget>

// The file list: the regular files of one directory, hidden ones left out,
// sorted by name, one selectable at a time.
class FileListBox : public QListWidget {
    Q_OBJECT

  public:
    explicit FileListBox(QWidget* parent = nullptr);

    QString Directory() const { return directory_; }
    // Shows another directory's files, none selected, and makes it the current
    // working directory. The directory shown already changes nothing.
    void SetDirectory(const QString& directory);
    // The selected file's full path as the file system has it (the name's
    // own bytes), or empty.
    QByteArray SelectedBytes() const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QString directory_;
};
