#pragma once

#include <QMargins>
#include <QObject>
#include <QSize>

#include <optional>

class QWidget;

// What the window system says and does about a top-level window's frame.
// One implementation a platform: X11WindowSystem talks to the X server,
// NoWindowSystem knows nothing and holds nothing; tests put in a stand-in.
class WindowSystem : public QObject {
    Q_OBJECT

  public:
    // The one for the platform the program runs on.
    static WindowSystem& Current();
    // Test seam: replaces Current() while set; nullptr ends that.
    static void SetStandIn(WindowSystem* standIn);

    // Asks the window manager which frame it will give the window (which
    // must be made). False when there is nobody to ask.
    virtual bool RequestFrame(QWidget* window) = 0;
    // Its latest word on the window's frame, once it has given one.
    virtual std::optional<QMargins> AnnouncedFrame(QWidget* window) = 0;
    // The window's inside as the display server has it, which may differ from
    // what Qt last asked for.
    virtual std::optional<QSize> ReportedSize(QWidget* window) = 0;
    // Asks for that size again, whatever Qt believes the window has.
    virtual void AskSize(QWidget* window, const QSize& inside) = 0;
    // A mouse button is down: the window manager may be dragging a frame.
    virtual bool PointerHeld() = 0;

  signals:
    // The frame of the window with this id was announced or changed.
    void FrameChanged(quintptr window);
};
