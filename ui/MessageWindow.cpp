#include "MessageWindow.h"

#include "Application.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

void ShowMessageWindow(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, Application::Instance()->Title(), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = box.frameGeometry();
        frame.moveCenter(screen->geometry().center());
        box.move(frame.topLeft());
    }
    box.exec();
}
