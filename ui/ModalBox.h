#pragma once

#include <QFont>
#include <QMessageBox>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

// The program's modal boxes: the message window for an unresolved reference
// (no icon) and the error display (the error icon). Each has the given title,
// the text (plain, wrapped at any length) and one OK button, a close box as
// its only title-bar button, and its frame centred on the anchor window's
// screen. The other windows take no input until it is closed.
void ShowModalBox(QWidget* anchor, QMessageBox::Icon icon, const QString& title,
                  const QString& text);

// What a box would show, for tests.
struct ModalBox {
    QString title;
    QString text;
    QString shownText; // as the box lays it out: with places to break long words
    QFont textFont;    // the font it lays the text out in
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality = Qt::NonModal;
    Qt::WindowFlags flags;
    QRect frame;               // where its frame goes
    QSize size;                // its inside
    QWidget* parent = nullptr; // the anchor, which it is transient for
};

// Test seam: while set, each box is handed to it as if the user had closed it
// at once, instead of being shown. An empty function ends that.
void SetModalBoxSeam(std::function<void(const ModalBox&)> seam);

// The text with a place to break after each character of a word too long for
// a line; what a box shows.
QString Breakable(const QString& text);
