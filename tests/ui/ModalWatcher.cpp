#include "ModalWatcher.h"

#include "Unit1.h"

ModalWatcher::ModalWatcher() {
    SetModalBoxSeam([this](const ModalBox& box) {
        seen.append({box.title, box.text, box.icon, box.buttons, box.modality,
                     Form1 != nullptr ? Form1->cursor().shape() : Qt::ArrowCursor, box.flags,
                     box.frame});
    });
}

ModalWatcher::~ModalWatcher() {
    SetModalBoxSeam({});
}
