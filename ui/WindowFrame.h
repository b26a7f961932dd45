#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

// Frames that the window manager puts around top-level windows, and where
// frames go on a screen. Sizes and places are about the frame (the outer
// size), as the design gives them.

// What the window system says and does about a top-level window's frame.
// The X11 one talks to the X server; elsewhere nothing is known and nothing
// is held, and tests put in a stand-in.
class WindowSystem : public QObject {
    Q_OBJECT

  public:
    // The one for the platform the program runs on.
    static WindowSystem& Current();
    // Test seam: replaces Current() while set; nullptr ends that.
    static void SetStandIn(WindowSystem* standIn);

    // Asks the window manager which frame it will give the window (which
    // must be made). False when there is nobody to ask.
    virtual bool RequestFrame(QWidget* window);
    // Its answer, once it has given one.
    virtual std::optional<QMargins> AnnouncedFrame(QWidget* window);
    // The window's inside as the display server has it, which may differ from
    // what Qt last asked for.
    virtual std::optional<QSize> ReportedSize(QWidget* window);
    // Asks for that size again, whatever Qt believes the window has.
    virtual void AskSize(QWidget* window, const QSize& inside);
    // A mouse button is down: the window manager may be dragging a frame.
    virtual bool PointerHeld();

  signals:
    // The frame of the window with this id was announced or changed.
    void FrameChanged(quintptr window);
};

// Asks for the window's frame and waits for the answer until timeout without
// blocking: painting and timers go on, input waits until the answer is
// there. No margins when nobody answers.
QMargins AwaitFrame(QWidget* window, std::chrono::milliseconds timeout);

// Keeps a top-level window's frame at one outer size, starting at one place,
// whatever the window manager and the user do: a corner drag, a maximise, a
// frame that the window manager announces late or changes. The owner calls
// KeepSize from its resize handler; everything else the keeper sees by
// itself.
class FrameKeeper : public QObject {
    Q_OBJECT

  public:
    FrameKeeper(QWidget* window, QSize outer, QPoint place);

    // Before the first show: asks for the frame, then gives the window the
    // size and place that make its first frame right.
    void PlaceBeforeShow();
    // The frame as known now.
    QMargins Frame() const;
    // The inside that gives the outer size.
    QSize Inside() const { return outer_.shrunkBy(Frame()); }
    // Returns the window to its size, unless the window manager still holds
    // the pointer (a drag): that waits until the drag is over.
    void KeepSize();
    // Where the frame returns to after a maximise.
    QPoint Standing() const { return standing_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Settle();
    QRect PlaceOnScreen() const;

    QWidget* window_;
    QSize outer_;
    QPoint place_;
    QMargins announced_;
    bool placed_ = false;
    QPoint standing_;
    bool returnToStanding_ = false;
    int tries_ = 0;
    QTimer settle_;
    QTimer remember_;
};

// frame, moved just far enough to lie wholly inside available (where it fits).
QRect KeepInside(QRect frame, const QRect& available);

// The top left of a frame of size frame centred on area.
QPoint CentredTopLeft(const QSize& frame, const QRect& area);

// The window's frame, as known once it is shown, or as announced before.
QMargins KnownFrame(const QWidget* window, const QMargins& announced);

// Makes the window's native window without making its parent's children
// native too (as winId() would for a window that has a parent).
quintptr MakeNative(QWidget* window);

// An X display is set and takes a connection (Xwayland counts).
bool XDisplayReachable();
