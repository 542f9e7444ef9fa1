#pragma once

#include "zvplay/picture/Scaler.h"

#include <span>
#include <vector>

struct xcb_connection_t;

namespace Zarvo::Play {

/// The application's X11 window, over a connection of our own, so its destruction costs only ignored errors. One
/// thread at a time.
class Window {
public:
    /// Null without a display, or without such a window on it in true colour of 24 or 16 bits.
    static std::unique_ptr<Window> attach(uint32_t id);

    /// Empty once the window is gone.
    Size size();

    /// `pixels` are rows of 0xAARRGGBB.
    void draw(std::span<const uint32_t> pixels, Size size);

    /// Whether it has been uncovered or resized since the last call.
    bool needsRedraw();

private:
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const;
    };

    std::unique_ptr<xcb_connection_t, Disconnect> m_connection;
    uint32_t m_id = 0;
    uint32_t m_graphics = 0;
    uint8_t m_depth = 0;
    std::vector<uint16_t> m_narrow; ///< The pixels of a band, for a window of 16 bits.
};

} // namespace Zarvo::Play
