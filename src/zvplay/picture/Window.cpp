#include "zvplay/picture/Window.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace Zarvo::Play {

namespace {

struct Free {
    void operator()(void* reply) const { std::free(reply); }
};

template <class T>
using Reply = std::unique_ptr<T, Free>;

Reply<xcb_get_geometry_reply_t> geometryOf(xcb_connection_t* connection, xcb_window_t id)
{
    return Reply<xcb_get_geometry_reply_t>(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
}

/// The visuals that can be drawn into: true colour of 24 bits in 32, or of 16 bits as 5, 6 and 5.
bool takesOurPixels(const xcb_setup_t* setup, uint8_t depth)
{
    const std::span formats(xcb_setup_pixmap_formats(setup), size_t(xcb_setup_pixmap_formats_length(setup)));
    const auto format = std::ranges::find(formats, depth, &xcb_format_t::depth);
    if (format == formats.end() || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    return ((depth == 24 || depth == 32) && format->bits_per_pixel == 32) ||
           (depth == 16 && format->bits_per_pixel == 16);
}

uint16_t toRgb565(uint32_t pixel)
{
    return uint16_t(((pixel >> 8) & 0xF800) | ((pixel >> 5) & 0x07E0) | ((pixel >> 3) & 0x001F));
}

} // namespace

void Window::Disconnect::operator()(xcb_connection_t* connection) const
{
    xcb_disconnect(connection);
}

std::unique_ptr<Window> Window::attach(uint32_t id)
{
    // Connecting looks up the X authority through one static buffer of libXau, so players that start at the same time
    // would write it together.
    static std::mutex connecting;
    auto window = std::make_unique<Window>();
    std::unique_lock lock(connecting);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    lock.unlock();
    window->m_connection.reset(connection);
    if (xcb_connection_has_error(connection))
        return nullptr;
    const auto geometry = geometryOf(connection, id);
    if (!geometry || !takesOurPixels(xcb_get_setup(connection), geometry->depth))
        return nullptr;

    window->m_id = id;
    window->m_depth = geometry->depth;
    window->m_graphics = xcb_generate_id(connection);
    xcb_create_gc(connection, window->m_graphics, id, 0, nullptr);
    // Each client has its own event mask on a window, so the application's stays as it is.
    const uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection);
    return window;
}

Size Window::size()
{
    const auto geometry = geometryOf(m_connection.get(), m_id);
    return geometry ? Size{geometry->width, geometry->height} : Size{};
}

void Window::draw(std::span<const uint32_t> pixels, Size size)
{
    // Every server takes requests of 256 KiB, and between them it can serve its other clients.
    constexpr int kPixelsPerRequest = 60000;

    const int band = std::max(kPixelsPerRequest / size.width, 1);
    for (int top = 0; top < size.height; top += band) {
        const int rows = std::min(band, size.height - top);
        const auto part = pixels.subspan(size_t(top) * size.width, size_t(rows) * size.width);
        std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(part.data()), part.size_bytes());
        if (m_depth == 16) {
            m_narrow.resize(part.size());
            std::ranges::transform(part, m_narrow.begin(), toRgb565);
            bytes = {reinterpret_cast<const uint8_t*>(m_narrow.data()), m_narrow.size() * sizeof(uint16_t)};
        }
        xcb_put_image(m_connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, m_id, m_graphics, size.width, rows, 0,
                      int16_t(top), 0, m_depth, uint32_t(bytes.size()), bytes.data());
    }
    // The answer to any question proves that the pixels have arrived.
    geometryOf(m_connection.get(), m_id);
}

bool Window::needsRedraw()
{
    bool needed = false;
    while (const Reply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection.get())})
        needed |= event->response_type == XCB_EXPOSE || event->response_type == XCB_CONFIGURE_NOTIFY;
    return needed;
}

} // namespace Zarvo::Play
