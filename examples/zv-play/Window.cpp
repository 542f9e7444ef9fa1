/*
 * Opens an X11 window through xcb, sizes it to the video, and reads its keys by polling. The
 * constructor connects, creates and maps the window, and waits for the server to confirm it. After
 * that `m_screen` and `m_id` stay fixed, which lets `fit` run on another thread beside `nextKey`.
 */
#include "Window.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace {

template <class Reply>
auto owned(Reply* reply)
{
    // Replies, events and errors from xcb are allocated with malloc and belong to the caller; a
    // null one makes an empty pointer, which tests false.
    return std::unique_ptr<Reply, void (*)(void*)>(reply, std::free);
}

} // namespace

Window::Window(const std::string& title) : m_connection(nullptr, xcb_disconnect)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // Owned before the check, because xcb returns an object even on failure, and that needs
    // `xcb_disconnect` too.
    m_connection.reset(connection);
    if (xcb_connection_has_error(connection))
        throw std::runtime_error("cannot open a window: is DISPLAY set?");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    while (screenNumber-- > 0)
        xcb_screen_next(&screens);
    m_screen = screens.data;

    m_id = xcb_generate_id(connection);
    // The values must follow the order of the mask's bits, background pixel before event mask.
    const uint32_t attributes[] = {m_screen->black_pixel, XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_id, m_screen->root, 0, 0, 640, 360, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      attributes);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title.size(),
                        title.data());
    // With this registered, the window manager sends a message on closing instead of cutting the
    // connection, and `nextKey` can report it.
    const xcb_atom_t tellOfClosing = atom("WM_DELETE_WINDOW");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_id, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1,
                        &tellOfClosing);
    // The kit draws over a connection of its own, so the server has to know the window first.
    if (owned(xcb_request_check(connection, xcb_map_window_checked(connection, m_id))))
        throw std::runtime_error("cannot open a window");
}

void Window::fit(int width, int height)
{
    constexpr double kShareOfScreen = 0.8;
    // On a 1920x1080 screen, 3840x2160 gives a scale of 0.4 and a window of 1536x864; a 640x360
    // picture keeps its size.
    const double scale = std::min({1.0, kShareOfScreen * m_screen->width_in_pixels / width,
                                   kShareOfScreen * m_screen->height_in_pixels / height});
    const uint32_t size[] = {static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
    xcb_configure_window(m_connection.get(), m_id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    // Polling for events does not send what is buffered, so without this the new size could wait.
    xcb_flush(m_connection.get());
}

std::optional<xcb_keysym_t> Window::nextKey()
{
    constexpr int kSentByClient = 0x80;
    while (const auto event = owned(xcb_poll_for_event(m_connection.get()))) {
        // The closing message is sent by another client, which sets the top bit of the type.
        const int type = event->response_type & ~kSentByClient;
        if (type == XCB_KEY_PRESS)
            return symbolOf(reinterpret_cast<xcb_key_press_event_t*>(event.get())->detail);
        if (type == XCB_CLIENT_MESSAGE)
            return kEscape;
    }
    if (xcb_connection_has_error(m_connection.get()))
        throw std::runtime_error("the display has gone");
    return std::nullopt;
}

xcb_atom_t Window::atom(std::string_view name)
{
    const auto request = xcb_intern_atom(m_connection.get(), false, name.size(), name.data());
    const auto reply = owned(xcb_intern_atom_reply(m_connection.get(), request, nullptr));
    return reply ? reply->atom : XCB_NONE;
}

xcb_keysym_t Window::symbolOf(xcb_keycode_t key)
{
    const auto request = xcb_get_keyboard_mapping(m_connection.get(), key, 1);
    const auto reply = owned(xcb_get_keyboard_mapping_reply(m_connection.get(), request, nullptr));
    // The first symbol is the one without Shift, so S and s both read as 's'.
    return reply && reply->keysyms_per_keycode > 0 ? *xcb_get_keyboard_mapping_keysyms(reply.get()) : XCB_NO_SYMBOL;
}
