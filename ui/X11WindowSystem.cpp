/*
 * Implements WindowSystem over Qt's own xcb connection, which it borrows and never closes. The
 * constructor interns the three atoms it needs, which costs one server round trip each, and
 * installs itself as a native event filter. After that, the methods send frame-extent requests,
 * read the _NET_FRAME_EXTENTS property and window geometry, resize through ConfigureWindow and
 * query the pointer buttons. Each of them converts between X's device pixels and Qt's logical
 * pixels by the widget's device pixel ratio. Extents changes reach the filter and go out again as
 * FrameChanged with the X window id.
 */
#include "X11WindowSystem.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

using Reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

class X11WindowSystem : public WindowSystem, public QAbstractNativeEventFilter {
  public:
    // root_ is the root window of the first screen that the setup lists.
    explicit X11WindowSystem(xcb_connection_t* x)
        : x_(x), root_(xcb_setup_roots_iterator(xcb_get_setup(x)).data->root),
          extents_(Atom("_NET_FRAME_EXTENTS")), request_(Atom("_NET_REQUEST_FRAME_EXTENTS")),
          check_(Atom("_NET_SUPPORTING_WM_CHECK")) {
        // The filter is installed from construction on, so FrameChanged can fire for events that
        // arrive before any frame was requested.
        qGuiApp->installNativeEventFilter(this);
    }
    ~X11WindowSystem() override {
        // The removal is skipped when no application object is left to remove the filter from.
        if (qGuiApp != nullptr)
            qGuiApp->removeNativeEventFilter(this);
    }

    bool RequestFrame(QWidget* window) override {
        // Without a window manager nobody answers.
        const Reply check = Property(root_, check_, XCB_ATOM_WINDOW, 1);
        // A missing or empty _NET_SUPPORTING_WM_CHECK on the root means no EWMH window manager is
        // there to answer the request.
        if (!check || xcb_get_property_value_length(check.get()) == 0)
            return false;
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        // Format 32 with the data left zeroed: the request carries nothing beyond the target
        // window.
        request.format = 32;
        request.window = Id(window);
        request.type = request_;
        // The message goes to the root with the substructure masks, which is how EWMH client
        // messages reach the window manager that redirects the root.
        xcb_send_event(x_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(x_);
        return true;
    }

    std::optional<QMargins> AnnouncedFrame(QWidget* window) override {
        // Asks for four 32-bit CARDINALs. Any length other than exactly 16 bytes, including a
        // property that is not yet set, counts as no frame announced.
        const Reply reply = Property(Id(window), extents_, XCB_ATOM_CARDINAL, 4);
        if (!reply || xcb_get_property_value_length(reply.get()) != 16)
            return std::nullopt;
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        // Left, right, top, bottom in device pixels.
        const qreal ratio = window->devicePixelRatioF();
        // The property holds left, right, top, bottom, while QMargins takes left, top, right,
        // bottom, hence the swapped indexes. For example, extents 4,4,30,4 at ratio 2 give
        // QMargins(2,15,2,2).
        return QMargins(qRound(v[0] / ratio), qRound(v[2] / ratio), qRound(v[1] / ratio),
                        qRound(v[3] / ratio));
    }

    std::optional<QSize> ReportedSize(QWidget* window) override {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
            xcb_get_geometry_reply(x_, xcb_get_geometry(x_, Id(window)), nullptr), &std::free);
        // A failed request gives a null reply, so no size is reported.
        if (!reply)
            return std::nullopt;
        const qreal ratio = window->devicePixelRatioF();
        // Example: 1300x900 device pixels at ratio 1.5 give a logical 867x600.
        return QSize(qRound(reply->width / ratio), qRound(reply->height / ratio));
    }

    void AskSize(QWidget* window, const QSize& inside) override {
        const qreal ratio = window->devicePixelRatioF();
        // Values follow mask-bit order, width before height, as ConfigureWindow expects. For
        // example, 800x600 at ratio 1.25 is sent as 1000x750.
        const std::uint32_t values[] = {
            static_cast<std::uint32_t>(qRound(inside.width() * ratio)),
            static_cast<std::uint32_t>(qRound(inside.height() * ratio))};
        xcb_configure_window(x_, Id(window), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        // Flushed so the request leaves now instead of waiting for Qt's next flush.
        xcb_flush(x_);
    }

    bool PointerHeld() override {
        std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
            xcb_query_pointer_reply(x_, xcb_query_pointer(x_, root_), nullptr), &std::free);
        // Only buttons 1 to 3 count, and a failed query reads as no button held.
        return reply && (reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3));
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The high bit of response_type marks events sent with SendEvent; masking it off lets
        // those count too.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
            // Deletion of the property is not reported, only new values.
            if (change->atom == extents_ && change->state == XCB_PROPERTY_NEW_VALUE)
                emit FrameChanged(change->window);
        }
        // Always false, so Qt still handles every event itself.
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
        // Falls back to XCB_ATOM_NONE when the server gives no reply.
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    Reply Property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                   std::uint32_t length) const {
        // Reads from offset 0 up to length 32-bit units without deleting the property. A type
        // mismatch gives a reply with an empty value.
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

} // namespace

bool XDisplayReachable() {
    // An empty DISPLAY means no server is named, so no connection is tried.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, so the error is checked and the
    // object is disconnected either way.
    const bool reachable = xcb_connection_has_error(x) == 0;
    xcb_disconnect(x);
    return reachable;
}

std::unique_ptr<WindowSystem> MakeX11WindowSystem() {
    // Only the xcb platform plugin gives an X connection. Elsewhere the caller falls back.
    if (QGuiApplication::platformName() != "xcb")
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr)
        return nullptr;
    return std::make_unique<X11WindowSystem>(x11->connection());
}
