#include "WindowFrame.h"

#include <QGuiApplication>
#include <QWidget>

#include <chrono>
#include <thread>

#ifdef KESTRIN32_HAVE_XCB
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>
#endif

namespace {

#ifdef KESTRIN32_HAVE_XCB

using Reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* x, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

Reply Property(xcb_connection_t* x, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
               std::uint32_t length) {
    return Reply(
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, name, type, 0, length), nullptr),
        &std::free);
}

QMargins AskX11(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr)
        return {};
    xcb_connection_t* x = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    // Without a window manager nobody answers: no frame then.
    const Reply check = Property(x, root, Atom(x, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1);
    if (!check || xcb_get_property_value_length(check.get()) == 0)
        return {};

    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t extents = Atom(x, "_NET_FRAME_EXTENTS");
    // An earlier answer may no longer hold (the window's size hints changed).
    xcb_delete_property(x, id, extents);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = id;
    request.type = Atom(x, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(x, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(x);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < deadline) {
        const Reply reply = Property(x, id, extents, XCB_ATOM_CARDINAL, 4);
        if (reply && xcb_get_property_value_length(reply.get()) == 16) {
            const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
            // Left, right, top, bottom in device pixels.
            const qreal ratio = window->devicePixelRatioF();
            return QMargins(qRound(v[0] / ratio), qRound(v[2] / ratio), qRound(v[1] / ratio),
                            qRound(v[3] / ratio));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

#endif

} // namespace

QMargins FrameBeforeShow(QWidget* window) {
#ifdef KESTRIN32_HAVE_XCB
    if (QGuiApplication::platformName() == "xcb")
        return AskX11(window);
#endif
    (void)window;
    return {};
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
