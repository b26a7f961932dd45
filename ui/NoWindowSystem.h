#pragma once

#include "WindowSystem.h"

// Where Qt does not run on X: no window manager to ask, no frame known, and
// the window's size is what Qt has.
class NoWindowSystem : public WindowSystem {
  public:
    bool RequestFrame(QWidget* window) override;
    std::optional<QMargins> AnnouncedFrame(QWidget* window) override;
    std::optional<QSize> ReportedSize(QWidget* window) override;
    void AskSize(QWidget* window, const QSize& inside) override;
    bool PointerHeld() override;
};
