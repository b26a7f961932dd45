#include "ModalWatcher.h"

#include "Unit1.h"

#include <QAbstractButton>
#include <QApplication>

ModalWatcher::ModalWatcher() {
    connect(&timer_, &QTimer::timeout, this, &ModalWatcher::Poll);
    timer_.start(5);
}

void ModalWatcher::Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible())
        return;
    seen.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                 box->windowModality(),
                 Form1 != nullptr ? Form1->cursor().shape() : Qt::ArrowCursor});
    box->button(QMessageBox::Ok)->click();
}
