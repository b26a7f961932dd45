#pragma once

#include "ModalBox.h"

#include <QVector>

// Takes the place of the user for the modal boxes that a test provokes:
// records what each would show, and lets the program go on as if its OK
// button had been pressed at once.
class ModalWatcher {
  public:
    struct Seen : ModalBox {
        Qt::CursorShape mainWindowCursor;
    };

    ModalWatcher();
    ModalWatcher(const ModalWatcher&) = delete;
    ModalWatcher& operator=(const ModalWatcher&) = delete;
    ~ModalWatcher();
    QVector<Seen> seen;
};
