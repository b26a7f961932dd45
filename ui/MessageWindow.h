#pragma once

#include <QMessageBox>
#include <QRect>
#include <QString>

#include <functional>

// The program's modal boxes: the message window for an unresolved reference
// (no icon) and the error display (the error icon). Each has the
// application's title, the text and one OK button, a close box as its only
// title-bar button, and its frame centred on the main window's screen. The
// other windows take no input until it is closed.
void ShowModalBox(QMessageBox::Icon icon, const QString& text);

inline void ShowMessageWindow(const QString& text) {
    ShowModalBox(QMessageBox::NoIcon, text);
}

// What a box would show, for tests.
struct ModalBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality = Qt::NonModal;
    Qt::WindowFlags flags;
    QRect frame; // where its frame goes
};

// Test seam: while set, each box is handed to it as if the user had closed it
// at once, instead of being shown. An empty function ends that.
void SetModalBoxSeam(std::function<void(const ModalBox&)> seam);
