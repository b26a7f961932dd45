/*
 * Answers every window-system question from Qt alone: no frame asked for or announced, no pointer
 * held, and sizes read and set on the widget directly.
 */
#include "NoWindowSystem.h"

#include <QWidget>

bool NoWindowSystem::RequestFrame(QWidget*) {
    return false;
}

std::optional<QMargins> NoWindowSystem::AnnouncedFrame(QWidget*) {
    return std::nullopt;
}

std::optional<QSize> NoWindowSystem::ReportedSize(QWidget* window) {
    return window->size();
}

void NoWindowSystem::AskSize(QWidget* window, const QSize& inside) {
    window->resize(inside);
}

bool NoWindowSystem::PointerHeld() {
    return false;
}
