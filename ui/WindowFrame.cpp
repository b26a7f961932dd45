#include "WindowFrame.h"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#ifdef KESTRIN32_HAVE_XCB
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>
#endif

namespace {

// A window manager resizes in many steps while the user drags; the size is
// kept again once they stop.
constexpr int kSettleMilliseconds = 200;
// A window manager may refuse a size or place for good (a tiling one does):
// it is asked again for a few seconds, not for ever.
constexpr int kSettleTries = 20;

WindowSystem*& StandIn() {
    static WindowSystem* standIn = nullptr;
    return standIn;
}

#ifdef KESTRIN32_HAVE_XCB

using Reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

// The X server's side: frame extents by property, sizes by geometry, the
// pointer by query, and the property's changes seen as they arrive.
class X11System : public WindowSystem, public QAbstractNativeEventFilter {
  public:
    explicit X11System(xcb_connection_t* x)
        : x_(x), root_(xcb_setup_roots_iterator(xcb_get_setup(x)).data->root),
          extents_(Atom("_NET_FRAME_EXTENTS")), request_(Atom("_NET_REQUEST_FRAME_EXTENTS")),
          check_(Atom("_NET_SUPPORTING_WM_CHECK")) {
        qGuiApp->installNativeEventFilter(this);
    }
    ~X11System() override {
        if (qGuiApp != nullptr)
            qGuiApp->removeNativeEventFilter(this);
    }

    bool RequestFrame(QWidget* window) override {
        // Without a window manager nobody answers.
        const Reply check = Property(root_, check_, XCB_ATOM_WINDOW, 1);
        if (!check || xcb_get_property_value_length(check.get()) == 0)
            return false;
        const xcb_window_t id = Id(window);
        // An earlier answer may no longer hold (the window's size hints changed).
        xcb_delete_property(x_, id, extents_);
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = id;
        request.type = request_;
        xcb_send_event(x_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(x_);
        return true;
    }

    std::optional<QMargins> AnnouncedFrame(QWidget* window) override {
        const Reply reply = Property(Id(window), extents_, XCB_ATOM_CARDINAL, 4);
        if (!reply || xcb_get_property_value_length(reply.get()) != 16)
            return std::nullopt;
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        // Left, right, top, bottom in device pixels.
        const qreal ratio = window->devicePixelRatioF();
        return QMargins(qRound(v[0] / ratio), qRound(v[2] / ratio), qRound(v[1] / ratio),
                        qRound(v[3] / ratio));
    }

    std::optional<QSize> ReportedSize(QWidget* window) override {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
            xcb_get_geometry_reply(x_, xcb_get_geometry(x_, Id(window)), nullptr), &std::free);
        if (!reply)
            return std::nullopt;
        const qreal ratio = window->devicePixelRatioF();
        return QSize(qRound(reply->width / ratio), qRound(reply->height / ratio));
    }

    void AskSize(QWidget* window, const QSize& inside) override {
        const qreal ratio = window->devicePixelRatioF();
        const std::uint32_t values[] = {
            static_cast<std::uint32_t>(qRound(inside.width() * ratio)),
            static_cast<std::uint32_t>(qRound(inside.height() * ratio))};
        xcb_configure_window(x_, Id(window), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        xcb_flush(x_);
    }

    bool PointerHeld() override {
        std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
            xcb_query_pointer_reply(x_, xcb_query_pointer(x_, root_), nullptr), &std::free);
        return reply && (reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3));
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
            if (change->atom == extents_ && change->state == XCB_PROPERTY_NEW_VALUE)
                emit FrameChanged(change->window);
        }
        return false;
    }

  private:
    static xcb_window_t Id(QWidget* window) {
        return static_cast<xcb_window_t>(window->windowHandle()->winId());
    }

    xcb_atom_t Atom(const char* name) const {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                x_, xcb_intern_atom(x_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                nullptr),
            &std::free);
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    Reply Property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                   std::uint32_t length) const {
        return Reply(xcb_get_property_reply(
                         x_, xcb_get_property(x_, 0, window, name, type, 0, length), nullptr),
                     &std::free);
    }

    xcb_connection_t* x_;
    xcb_window_t root_;
    xcb_atom_t extents_;
    xcb_atom_t request_;
    xcb_atom_t check_;
};

#endif

WindowSystem* MakeCurrent() {
#ifdef KESTRIN32_HAVE_XCB
    if (QGuiApplication::platformName() == "xcb")
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            return new X11System(x11->connection());
#endif
    return new WindowSystem();
}

} // namespace

WindowSystem& WindowSystem::Current() {
    if (StandIn() != nullptr)
        return *StandIn();
    // Made with the application object and gone with it.
    static QPointer<WindowSystem> current;
    if (!current) {
        current = MakeCurrent();
        current->setParent(qGuiApp);
    }
    return *current;
}

void WindowSystem::SetStandIn(WindowSystem* standIn) {
    StandIn() = standIn;
}

bool WindowSystem::RequestFrame(QWidget*) {
    return false;
}

std::optional<QMargins> WindowSystem::AnnouncedFrame(QWidget*) {
    return std::nullopt;
}

std::optional<QSize> WindowSystem::ReportedSize(QWidget* window) {
    return window->size();
}

void WindowSystem::AskSize(QWidget* window, const QSize& inside) {
    window->resize(inside);
}

bool WindowSystem::PointerHeld() {
    return false;
}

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

FrameKeeper::FrameKeeper(QWidget* window, QSize outer, QPoint place)
    : QObject(window), window_(window), outer_(outer), place_(place), standing_(place) {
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
    // A frame that comes or changes once the window is up (a window manager
    // that starts later, another theme): the same size and place again.
    connect(&WindowSystem::Current(), &WindowSystem::FrameChanged, this, [this](quintptr id) {
        if (window_->windowHandle() == nullptr || id != window_->windowHandle()->winId() ||
            !window_->isVisible())
            return;
        placed_ = true;
        remember_.stop();
        returnToStanding_ = true;
        KeepSize();
    });
    window_->installEventFilter(this);
}

QRect FrameKeeper::PlaceOnScreen() const {
    QRect frame(place_, outer_);
    if (const QScreen* where = window_->screen())
        frame = KeepInside(frame, where->availableGeometry());
    return frame;
}

void FrameKeeper::PlaceBeforeShow() {
    MakeNative(window_);
    announced_ = AwaitFrame(window_, std::chrono::milliseconds(500));
    placed_ = !announced_.isNull();
    window_->resize(Inside());
    const QRect frame = PlaceOnScreen();
    // The window is made by now: its position is that of its inside.
    window_->move(frame.topLeft() + QPoint(announced_.left(), announced_.top()));
    standing_ = frame.topLeft();
}

QMargins FrameKeeper::Frame() const {
    if (window_->isVisible())
        if (const auto announced = WindowSystem::Current().AnnouncedFrame(window_))
            return *announced;
    return KnownFrame(window_, announced_);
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
    if (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        window_->setWindowState(window_->windowState() &
                                ~(Qt::WindowMaximized | Qt::WindowFullScreen));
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
            const QRect frame = PlaceOnScreen();
            if (window_->frameGeometry().topLeft() != frame.topLeft())
                window_->move(frame.topLeft());
        }
        break;
    case QEvent::WindowStateChange:
        // Maximised or full screen is a change of size too: the window
        // returns to its own, and to where it stood before.
        if (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
            remember_.stop();
            returnToStanding_ = true;
            QTimer::singleShot(0, this, [this] {
                window_->setWindowState(window_->windowState() &
                                        ~(Qt::WindowMaximized | Qt::WindowFullScreen));
                KeepSize();
            });
        }
        break;
    default:
        break;
    }
    return false;
}

QRect KeepInside(QRect frame, const QRect& available) {
    if (frame.right() > available.right())
        frame.moveRight(available.right());
    if (frame.bottom() > available.bottom())
        frame.moveBottom(available.bottom());
    if (frame.left() < available.left())
        frame.moveLeft(available.left());
    if (frame.top() < available.top())
        frame.moveTop(available.top());
    return frame;
}

QPoint CentredTopLeft(const QSize& frame, const QRect& area) {
    return area.topLeft() +
           QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2);
}

QMargins KnownFrame(const QWidget* window, const QMargins& announced) {
    if (const QWindow* handle = window->windowHandle(); handle != nullptr && window->isVisible()) {
        const QMargins known = handle->frameMargins();
        if (!known.isNull())
            return known;
    }
    return announced;
}

quintptr MakeNative(QWidget* window) {
    // winId() marks the window native, and Qt then makes every child of its
    // parent a native window of its own, which paints apart, unless told not to.
    const bool siblings = !QCoreApplication::testAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    const WId id = window->winId();
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, !siblings);
    return id;
}

bool XDisplayReachable() {
#ifdef KESTRIN32_HAVE_XCB
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(x) == 0;
    xcb_disconnect(x);
    return reachable;
#else
    return false;
#endif
}
