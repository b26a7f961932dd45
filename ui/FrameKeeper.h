#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <chrono>
#include <optional>

class QWidget;

// Puts a top-level window's frame (its outer size, as the design gives sizes
// and places) where the window's rule says, and keeps it there. Every window
// of the program places itself through one. The keeper asks the window
// manager for the frame once, before the window is first shown, and follows
// what the window manager announces afterwards: a window manager answers the
// question only for a window that it does not manage yet.
class FrameKeeper : public QObject {
    Q_OBJECT

  public:
    // How long the first show waits for the window manager's answer.
    static constexpr std::chrono::milliseconds kFrameWait{500};

    // The main window's rule: one outer size, starting at place (moved onto
    // the screen where it would leave it), whatever the window manager and
    // the user do: a corner drag, a maximise, a frame announced late or
    // changed. The owner calls KeepSize from its resize handler.
    static FrameKeeper* KeepSizeAndPlace(QWidget* window, QSize outer, QPoint place);
    // A modal box's: its frame centred on the anchor's screen (the primary
    // one without an anchor), each time it shows, takes another size or gets
    // another frame.
    static FrameKeeper* KeepCentred(QWidget* window, const QWidget* anchor);
    // The help window's: the first time beside the frame of main, inside the
    // screen; afterwards where the user leaves it.
    static FrameKeeper* PlaceBeside(QWidget* window, const QWidget* main);

    // Puts the frame where the rule says. The owner calls it as the window
    // is about to show: before show(), or from its show handler once its
    // size is final. The first call asks for the frame and waits for the
    // answer: painting and timers go on, input waits until it is there.
    void Place();
    // Where the rule puts the frame, as the frame is known now.
    QRect Target() const;
    // The frame as known now: the window manager's latest word, else what Qt
    // knows of it (for the help window, the main window's until then).
    QMargins Frame() const;
    // The inside that gives the kept outer size.
    QSize Inside() const { return outer_.shrunkBy(Frame()); }
    // Returns the window to its size, unless the window manager still holds
    // the pointer (a drag): that waits until the drag is over.
    void KeepSize();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum class Rule { SizeAndPlace, Centred, Beside };

    FrameKeeper(QWidget* window, Rule rule);
    void AskOnce();
    void Follow(quintptr id);
    void MoveInside(const QPoint& frameTopLeft);
    void Settle();

    QWidget* window_;
    Rule rule_;
    QSize outer_;
    QPoint place_;
    QPointer<const QWidget> other_; // the anchor, or the window to stand beside
    bool asked_ = false;
    std::optional<QMargins> announced_;
    bool placed_ = false;
    QPoint standing_;
    bool returnToStanding_ = false;
    int tries_ = 0;
    QTimer settle_;
    QTimer remember_;
};

// Asks for the window's frame and waits for the answer until timeout without
// blocking: painting and timers go on, input waits until the answer is
// there. No margins when nobody answers.
QMargins AwaitFrame(QWidget* window, std::chrono::milliseconds timeout);
