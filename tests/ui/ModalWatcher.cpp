/*
 * Records each modal box and Form1's cursor through a seam, which the destructor clears.
 */
#include "ModalWatcher.h"

#include "Unit1.h"

ModalWatcher::ModalWatcher() {
    SetModalBoxSeam([this](const ModalBox& box) {
        seen.append({box, Form1 != nullptr ? Form1->cursor().shape() : Qt::ArrowCursor});
    });
}

ModalWatcher::~ModalWatcher() {
    SetModalBoxSeam({});
}
