/*
 * Gives a test a private X display and windows whose pixels it can read back. Screen starts Xvfb,
 * learns its display number, exports it as DISPLAY and connects; ScreenWindow borrows that
 * connection, so a window must go before its Screen. Creating, mapping and resizing go through
 * check, which waits for the server and turns an X error into an exception. comesToShow reads the
 * pixels again and again until they match.
 */
#include "support/Screen.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace Zarvo::Test {

namespace {

// xcb allocates replies and errors with malloc, hence free as the deleter. A null reply stays null
// for the caller to test.
template <class Reply>
auto owned(Reply* reply)
{
    return std::unique_ptr<Reply, void (*)(void*)>(reply, free);
}

// Blocks until the server has handled the request; null means success. It needs a cookie from a
// "_checked" call, since errors of other requests go to the event queue.
void check(xcb_connection_t* connection, xcb_void_cookie_t request)
{
    if (const auto error = owned(xcb_request_check(connection, request)))
        throw std::runtime_error("X error " + std::to_string(error->error_code));
}

} // namespace

// The wait also ends when the process exits, so a failed start is reported without waiting in
// vain.
Screen::Screen(int depth)
    : m_server("Xvfb -displayfd 1 -screen 0 1280x1024x" + std::to_string(depth) +
               " -nolisten tcp -noreset -extension GLX")
{
    // The server takes a free display and prints its number when it is ready.
    if (!eventually([&] { return m_server.out().ends_with('\n') || !m_server.running(); }) || !m_server.running())
        throw std::runtime_error("Xvfb did not start: " + m_server.err());
    // Output of "7\n" becomes ":7", as stoi stops at the line break.
    const std::string name = ":" + std::to_string(std::stoi(m_server.out()));
    setenv("DISPLAY", name.c_str(), 1);
    m_connection = xcb_connect(name.c_str(), nullptr);
    // xcb_connect returns an object even when it fails, so the error is asked for separately.
    if (xcb_connection_has_error(m_connection))
        throw std::runtime_error("cannot connect to " + name);
}

Screen::~Screen()
{
    xcb_disconnect(m_connection);
    unsetenv("DISPLAY");
    // Killed outright it would leave its socket behind.
    m_server.signal(SIGTERM);
    // Waits for the exit, so that the server has cleaned up before the destructor returns.
    m_server.wait();
}

void Screen::pressKey(uint32_t symbol)
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const auto keys = owned(xcb_get_keyboard_mapping_reply(
        m_connection,
        xcb_get_keyboard_mapping(m_connection, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
        nullptr));
    // The reply's length counts 4-byte units, which here is the number of symbols. They lie key by
    // key, keysyms_per_keycode for each.
    const std::span symbols(xcb_get_keyboard_mapping_keysyms(keys.get()), keys->length);
    const auto place = std::ranges::find(symbols, symbol) - symbols.begin();

    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const auto tree = owned(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr));
    if (tree->children_len == 0)
        throw std::runtime_error("there is no window");
    // The place in the table gives the key: with a lowest code of 8 and 7 symbols per key, place
    // 30 is key 8 + 30 / 7 = 12. The symbol must be in the mapping. The tree lists windows from
    // bottom to top, so the last child is the topmost.
    const xcb_key_press_event_t event = {
        .response_type = XCB_KEY_PRESS,
        .detail = static_cast<xcb_keycode_t>(setup->min_keycode + place / keys->keysyms_per_keycode),
        .event = xcb_query_tree_children(tree.get())[tree->children_len - 1],
    };
    check(m_connection, xcb_send_event_checked(m_connection, false, event.event, XCB_EVENT_MASK_KEY_PRESS,
                                               reinterpret_cast<const char*>(&event)));
}

ScreenWindow::ScreenWindow(Screen& screen, int width, int height, int left, int top)
    : m_connection(screen.m_connection), m_id(xcb_generate_id(m_connection)), m_width(width), m_height(height)
{
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    check(m_connection,
          xcb_create_window_checked(m_connection, XCB_COPY_FROM_PARENT, m_id, root->root, static_cast<int16_t>(left),
                                    static_cast<int16_t>(top), width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                    root->root_visual, XCB_CW_BACK_PIXEL, &root->white_pixel));
    check(m_connection, xcb_map_window_checked(m_connection, m_id));
}

ScreenWindow::~ScreenWindow()
{
    // A destructor must not throw, so an error is freed and not reported. The call still waits
    // until the window is gone.
    free(xcb_request_check(m_connection, xcb_destroy_window_checked(m_connection, m_id)));
}

void* ScreenWindow::handle() const
{
    return reinterpret_cast<void*>(uintptr_t{m_id}); // NOLINT(performance-no-int-to-ptr)
}

void ScreenWindow::resize(int width, int height)
{
    // The values must follow the order of the mask's bits, width before height. The members change
    // too, since pixels reads that many.
    const int32_t size[] = {m_width = width, m_height = height};
    check(m_connection,
          xcb_configure_window_checked(m_connection, m_id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size));
}

Picture ScreenWindow::pixels() const
{
    // The server refuses this for a window that is unmapped or partly off the screen, and the
    // reply is then null.
    const auto request = xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_id, 0, 0, m_width, m_height, ~0U);
    const auto image = owned(xcb_get_image_reply(m_connection, request, nullptr));
    if (!image)
        throw std::runtime_error("cannot read the window");

    const ByteView bytes(xcb_get_image_data(image.get()), xcb_get_image_data_length(image.get()));
    Picture picture{m_width, m_height};
    if (image->depth == 16) {
        // Each of 5, 6 and 5 bits, widened with its own high bits as X servers and ffmpeg do.
        for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
            // The low byte comes first. Full red, 0xF800, gives 31, widened to 248 | 7 = 255, so
            // full intensity stays full.
            const unsigned pixel = bytes[at] | unsigned(bytes[at + 1]) << 8;
            const unsigned red = pixel >> 11, green = (pixel >> 5) & 0x3F, blue = pixel & 0x1F;
            picture.rgb.insert(picture.rgb.end(), {uint8_t(red << 3 | red >> 2), uint8_t(green << 2 | green >> 4),
                                                   uint8_t(blue << 3 | blue >> 2)});
        }
        return picture;
    }
    // Four bytes a pixel: blue, green, red and one unused, turned round into RGB.
    for (size_t at = 0; at < bytes.size(); at += 4)
        picture.rgb.insert(picture.rgb.end(), {bytes[at + 2], bytes[at + 1], bytes[at]});
    return picture;
}

bool ScreenWindow::comesToShow(const Picture& expected, double tolerance) const
{
    return eventually([&] { return difference(pixels(), expected) < tolerance; });
}

} // namespace Zarvo::Test
