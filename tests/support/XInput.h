#pragma once

#include <QPoint>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>

namespace brantel::test {

// Input as the X server delivers it: events sent to a window over a connection of this object's
// own, so that Qt reads them as the window system's input, as a user's. A posted or sent Qt event
// is not that: a wait that serves events but holds input back still delivers those. Usable from
// any thread (each object one connection); header-only, for programs that link xcb and run on
// the xcb platform.
class XInput {
public:
    XInput() : connection(xcb_connect(nullptr, nullptr))
    {
        if (ok())
            root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    ~XInput() { xcb_disconnect(connection); }
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool ok() const { return connection && !xcb_connection_has_error(connection); }

    // A key press and its release on the native window, as keycode; time is the X timestamp that
    // the key event carries (QInputEvent::timestamp).
    void key(xcb_window_t window, std::uint8_t keycode, std::uint32_t time = XCB_CURRENT_TIME)
    {
        for (const std::uint8_t type : {std::uint8_t(XCB_KEY_PRESS), std::uint8_t(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t event;
            std::memset(&event, 0, sizeof event);
            event.response_type = type;
            event.detail = keycode;
            event.time = time;
            event.root = root;
            event.event = window;
            event.child = XCB_NONE;
            event.same_screen = 1;
            send(window, type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE, &event);
        }
        xcb_flush(connection);
    }

    // A left click at a point of widget (its own coordinates).
    void click(QWidget* widget, QPoint at)
    {
        QWidget* window = widget->window();
        click(xcb_window_t(window->winId()), widget->mapTo(window, at), widget->mapToGlobal(at));
    }

    // A left click on a native window at a point given in its coordinates and the screen's;
    // needs no widget, so a thread other than the GUI thread can send it.
    void click(xcb_window_t id, QPoint inWindow, QPoint global)
    {
        for (const std::uint8_t type : {std::uint8_t(XCB_BUTTON_PRESS), std::uint8_t(XCB_BUTTON_RELEASE)}) {
            xcb_button_press_event_t event;
            std::memset(&event, 0, sizeof event);
            event.response_type = type;
            event.detail = 1;
            event.time = XCB_CURRENT_TIME;
            event.root = root;
            event.event = id;
            event.child = XCB_NONE;
            event.root_x = std::int16_t(global.x());
            event.root_y = std::int16_t(global.y());
            event.event_x = std::int16_t(inWindow.x());
            event.event_y = std::int16_t(inWindow.y());
            event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
            event.same_screen = 1;
            send(id, type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE, &event);
        }
        xcb_flush(connection);
    }

private:
    template <class Event> void send(xcb_window_t window, std::uint32_t mask, const Event* event)
    {
        char bytes[32] = {};
        static_assert(sizeof(Event) <= sizeof bytes);
        std::memcpy(bytes, event, sizeof(Event));
        xcb_send_event(connection, 0, window, mask, bytes);
    }

    xcb_connection_t* connection;
    xcb_window_t root = XCB_NONE;
};

} // namespace brantel::test
