#include "FrameKeeper.h"

#include "WindowSystem.h"
#include "kestrin32/window/Geometry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// A window manager resizes in many steps while the user drags; the size is
// kept again once they stop.
constexpr int kSettleMilliseconds = 200;
// A window manager may refuse a size or place for good (a tiling one does):
// it is asked again for a few seconds, not for ever.
constexpr int kSettleTries = 20;

constexpr Qt::WindowStates kTooLarge = Qt::WindowMaximized | Qt::WindowFullScreen;

// Makes the window's native window without making its parent's children
// native too (as winId() would for a window that has a parent).
void MakeNative(QWidget* window) {
    // winId() marks the window native, and Qt then makes every child of its
    // parent a native window of its own, which paints apart, unless told not to.
    const bool apart = QCoreApplication::testAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    window->winId();
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, apart);
}

// What Qt knows of the window's frame: nothing on X until the window
// manager has framed it.
QMargins QtFrame(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

namespace kw = kestrin::window;

kw::Rect PlainRect(const QRect& r) {
    return {r.left(), r.top(), r.width(), r.height()};
}

QRect QtRect(const kw::Rect& r) {
    return {r.left, r.top, r.width, r.height};
}

} // namespace

QMargins AwaitFrame(QWidget* window, std::chrono::milliseconds timeout) {
    WindowSystem& system = WindowSystem::Current();
    if (!system.RequestFrame(window))
        return {};
    QEventLoop wait;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
    const quintptr id = window->windowHandle()->winId();
    QObject::connect(&system, &WindowSystem::FrameChanged, &wait, [&wait, id](quintptr changed) {
        if (changed == id)
            wait.quit();
    });
    // The answer may have come with the request's round trip.
    if (const auto frame = system.AnnouncedFrame(window))
        return *frame;
    deadline.start(timeout);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    return system.AnnouncedFrame(window).value_or(QMargins());
}

FrameKeeper* FrameKeeper::KeepSizeAndPlace(QWidget* window, QSize outer, QPoint place) {
    auto* keeper = new FrameKeeper(window, Rule::SizeAndPlace);
    keeper->outer_ = outer;
    keeper->place_ = place;
    keeper->standing_ = place;
    return keeper;
}

FrameKeeper* FrameKeeper::KeepCentred(QWidget* window, const QWidget* anchor) {
    auto* keeper = new FrameKeeper(window, Rule::Centred);
    keeper->other_ = anchor;
    return keeper;
}

FrameKeeper* FrameKeeper::PlaceBeside(QWidget* window, const QWidget* main) {
    auto* keeper = new FrameKeeper(window, Rule::Beside);
    keeper->other_ = main;
    return keeper;
}

FrameKeeper::FrameKeeper(QWidget* window, Rule rule)
    : QObject(window), window_(window), rule_(rule) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMilliseconds);
    connect(&settle_, &QTimer::timeout, this, &FrameKeeper::Settle);
    remember_.setSingleShot(true);
    remember_.setInterval(kSettleMilliseconds);
    connect(&remember_, &QTimer::timeout, this, [this] {
        // Without a frame yet the place is not known; and only a window
        // manager, which frames, lets the user move the window.
        const QMargins frame = Frame();
        if (window_->windowState() == Qt::WindowNoState && !returnToStanding_ && !frame.isNull())
            standing_ = window_->geometry().topLeft() - QPoint(frame.left(), frame.top());
    });
    connect(&WindowSystem::Current(), &WindowSystem::FrameChanged, this, &FrameKeeper::Follow);
    window_->installEventFilter(this);
}

void FrameKeeper::AskOnce() {
    if (asked_)
        return;
    asked_ = true;
    MakeNative(window_);
    if (const QMargins frame = AwaitFrame(window_, kFrameWait); !frame.isNull())
        announced_ = frame;
}

// A frame that comes or changes once the window is up (a window manager that
// starts later, another theme, a window shown again): the rule holds by it.
void FrameKeeper::Follow(quintptr id) {
    if (window_->windowHandle() == nullptr || id != window_->windowHandle()->winId())
        return;
    if (const auto announced = WindowSystem::Current().AnnouncedFrame(window_))
        announced_ = announced;
    if (!window_->isVisible())
        return;
    switch (rule_) {
    case Rule::SizeAndPlace:
        placed_ = true;
        remember_.stop();
        returnToStanding_ = true;
        KeepSize();
        break;
    case Rule::Centred:
        MoveInside(Target().topLeft());
        break;
    case Rule::Beside:
        break;
    }
}

void FrameKeeper::Place() {
    switch (rule_) {
    case Rule::SizeAndPlace: {
        AskOnce();
        placed_ = announced_.has_value();
        window_->resize(Inside());
        const QRect frame = Target();
        MoveInside(frame.topLeft());
        standing_ = frame.topLeft();
        break;
    }
    case Rule::Centred:
        AskOnce();
        MoveInside(Target().topLeft());
        break;
    case Rule::Beside: {
        if (placed_ || !other_)
            return;
        placed_ = true;
        AskOnce();
        const QRect frame = Target();
        window_->resize(frame.size().shrunkBy(Frame()));
        MoveInside(frame.topLeft());
        break;
    }
    }
}

QRect FrameKeeper::Target() const {
    switch (rule_) {
    case Rule::SizeAndPlace: {
        QRect frame(place_, outer_);
        if (const QScreen* where = window_->screen())
            frame = QtRect(kw::KeepInside(PlainRect(frame), PlainRect(where->availableGeometry())));
        return frame;
    }
    case Rule::Centred: {
        const QSize frame = window_->size().grownBy(Frame());
        const QScreen* screen = other_ ? other_->screen() : nullptr;
        if (screen == nullptr)
            screen = QGuiApplication::primaryScreen();
        const kw::Point topLeft =
            kw::CentredTopLeft({frame.width(), frame.height()},
                               PlainRect(screen != nullptr ? screen->geometry() : QRect()));
        return {QPoint(topLeft.x, topLeft.y), frame};
    }
    case Rule::Beside:
        if (!other_)
            return window_->frameGeometry();
        const QSize frame = window_->size().grownBy(Frame());
        return QtRect(kw::Beside(PlainRect(other_->frameGeometry()),
                                 {frame.width(), frame.height()},
                                 PlainRect(other_->screen()->availableGeometry())));
    }
    return {};
}

QMargins FrameKeeper::Frame() const {
    if (announced_)
        return *announced_;
    const QMargins known = QtFrame(window_);
    // Until the help window's own frame is known, it is taken to be as wide
    // as the main window's.
    if (known.isNull() && rule_ == Rule::Beside && other_)
        return QtFrame(other_);
    return known;
}

void FrameKeeper::MoveInside(const QPoint& frameTopLeft) {
    const QMargins frame = Frame();
    const QPoint inside = frameTopLeft + QPoint(frame.left(), frame.top());
    if (window_->isVisible()) {
        window_->windowHandle()->setPosition(inside);
        return;
    }
    // move() places the frame as far as Qt knows it: on X, before the window
    // manager frames the window, that is its inside.
    window_->move(inside - (window_->geometry().topLeft() - window_->pos()));
}

void FrameKeeper::KeepSize() {
    if (window_->isVisible() && WindowSystem::Current().PointerHeld()) {
        // The window manager ignores sizes while it drags; asked once the
        // drag is over.
        settle_.start();
        return;
    }
    if (window_->size() != Inside())
        window_->resize(Inside());
    settle_.start();
}

// The window manager is done with its change: the size, checked against what
// the display server has, and the place from before a maximise.
void FrameKeeper::Settle() {
    WindowSystem& system = WindowSystem::Current();
    // The window manager may report the maximised state, or put the window
    // back, in any order: look again until the window stands where it did.
    if (window_->windowState() & kTooLarge) {
        window_->setWindowState(window_->windowState() & ~kTooLarge);
        settle_.start();
        return;
    }
    if (system.PointerHeld()) {
        settle_.start();
        return;
    }
    bool again = false;
    const QSize inside = Inside();
    if (window_->size() != inside) {
        window_->resize(inside);
        again = true;
    } else if (const auto reported = system.ReportedSize(window_);
               reported && *reported != inside) {
        // Qt believes the window has its size; the window manager refused it.
        system.AskSize(window_, inside);
        again = true;
    }
    const QMargins frame = Frame();
    const QPoint standsAt = window_->geometry().topLeft() - QPoint(frame.left(), frame.top());
    if (returnToStanding_ && standsAt != standing_) {
        window_->windowHandle()->setPosition(standing_ + QPoint(frame.left(), frame.top()));
        again = true;
    }
    if (again && ++tries_ < kSettleTries) {
        settle_.start();
        return;
    }
    returnToStanding_ = false;
    tries_ = 0;
}

bool FrameKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_)
        return false;
    if (rule_ == Rule::Centred) {
        // The layout may still settle the size once the box is up.
        if (event->type() == QEvent::Resize && window_->isVisible())
            MoveInside(Target().topLeft());
        return false;
    }
    if (rule_ != Rule::SizeAndPlace)
        return false;
    switch (event->type()) {
    case QEvent::Move:
        // A window manager that did not announce its frame tells it by
        // framing the window.
        KeepSize();
        remember_.start();
        break;
    case QEvent::WindowActivate:
        if (!placed_) {
            placed_ = true;
            KeepSize();
            const QRect frame = Target();
            if (window_->frameGeometry().topLeft() != frame.topLeft())
                window_->move(frame.topLeft());
        }
        break;
    case QEvent::WindowStateChange:
        // Maximised or full screen is a change of size too: the window
        // returns to its own, and to where it stood before.
        if (window_->windowState() & kTooLarge) {
            remember_.stop();
            returnToStanding_ = true;
            QTimer::singleShot(0, this, [this] {
                window_->setWindowState(window_->windowState() & ~kTooLarge);
                KeepSize();
            });
        }
        break;
    default:
        break;
    }
    return false;
}
