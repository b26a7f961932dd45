#pragma once

#include "WindowSystem.h"

#include <QWidget>

// A window system of the test's: a window manager that answers a frame
// request or never does, holds the pointer while it drags, and refuses sizes.
class StandInSystem : public WindowSystem {
  public:
    StandInSystem() { SetStandIn(this); }
    StandInSystem(const StandInSystem&) = delete;
    StandInSystem& operator=(const StandInSystem&) = delete;
    ~StandInSystem() override { SetStandIn(nullptr); }

    bool RequestFrame(QWidget*) override {
        ++requests;
        return manager;
    }
    std::optional<QMargins> AnnouncedFrame(QWidget*) override { return frame; }
    std::optional<QSize> ReportedSize(QWidget* window) override {
        return reported ? reported : std::optional<QSize>(window->size());
    }
    void AskSize(QWidget* window, const QSize& inside) override {
        asked.append(inside);
        reported.reset();
        window->resize(inside);
    }
    bool PointerHeld() override { return held; }

    // Tells the windows that the frame of window came or changed.
    void Announce(QWidget* window, const QMargins& margins) {
        frame = margins;
        emit FrameChanged(window->windowHandle()->winId());
    }

    bool manager = true; // somebody is there to ask
    std::optional<QMargins> frame;
    std::optional<QSize> reported; // what the server has, unlike Qt
    bool held = false;
    int requests = 0;
    QList<QSize> asked;
};
