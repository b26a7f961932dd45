#pragma once

#include "TestFiles.h"
#include "Unit1.h"

#include <QListWidget>
#include <QTest>

#include <memory>

// The window as the program opens it, started in a directory of the test's.
class OpenWindow {
  public:
    explicit OpenWindow(const QString& startDirectory,
                        std::unique_ptr<kestrin::window::DriveTable> drives = nullptr)
        : cwd_(startDirectory.toStdString()) {
        Form1 = new TForm1(nullptr, std::move(drives));
        Form1->show();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }
    ~OpenWindow() {
        delete Form1;
        Form1 = nullptr;
    }
    TForm1* operator->() const { return Form1; }

  private:
    testing_support::CurrentDirectory cwd_;
};

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

inline QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

inline QListWidgetItem* ItemNamed(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// A directory list's row as a user reads its path: the open folders are the
// chain from the drive's root (shown whole), the others lie in the last of
// them. Empty for no row.
inline QString RowPath(const QListWidget* list, int row) {
    if (row < 0 || row >= list->count())
        return {};
    int chain = 1;
    while (chain < list->count() &&
           list->item(chain)->icon().cacheKey() == list->item(0)->icon().cacheKey())
        ++chain;
    QString path = list->item(0)->text();
    for (int i = 1; i <= row; ++i) {
        if (i >= chain && i < row)
            continue;
        path += (path.endsWith('/') ? "" : "/") + list->item(i)->text();
    }
    return path;
}

// The directory a directory list has open: its last open folder.
inline QString OpenDirectory(const QListWidget* list) {
    int open = list->count() - 1;
    while (open > 0 && list->item(open)->icon().cacheKey() != list->item(0)->icon().cacheKey())
        --open;
    return RowPath(list, open);
}

// What a user does with the mouse on a list entry.
inline void ClickItem(QListWidget* list, const QString& text) {
    QListWidgetItem* item = ItemNamed(list, text);
    QVERIFY2(item != nullptr, qPrintable(text));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

inline void DoubleClickItem(QListWidget* list, const QString& text) {
    QListWidgetItem* item = ItemNamed(list, text);
    QVERIFY2(item != nullptr, qPrintable(text));
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The file a list has chosen, as a run gets it.
inline QString SelectedPath(const FileListBox* list) {
    return QString::fromUtf8(list->SelectedBytes());
}

inline QString CurrentDirectoryPath() {
    return QDir::currentPath();
}
