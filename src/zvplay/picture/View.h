#pragma once

#include "zvplay/picture/Window.h"

#include <mutex>
#include <optional>
#include <vector>

namespace Zarvo::Play {

/// The window spans -1 to 1, rightwards and upwards, and shows the picture's point p at `scale * p + (x, y)`.
struct Zoom {
    float scale = 1;
    float x = 0;
    float y = 0;
};

/// A port's last picture, and how and where it is shown. Any thread may call it. What draws answers whether there
/// was a window to draw in.
class View {
public:
    /// 0 for none. False when the window cannot be used.
    bool setWindow(uint32_t id);

    /// The next `redraw` shows it.
    void setPicture(AvPtr<AVFrame> picture);
    /// Null before the first.
    AvPtr<AVFrame> picture() const;

    bool redraw();
    void redrawIfDamaged();
    /// Shows 0xAARRGGBB until the next picture.
    bool fill(uint32_t colour);

    Zoom zoom() const;
    /// Multiplies the scale about the window's centre, then moves. False, and no change, for an absurd result.
    bool zoomBy(float factor, float dx, float dy);
    void resetZoom();

    void scaleLargePicturesCoarsely(bool coarsely);

private:
    bool draw();
    void paintPicture(Size size);

    mutable std::mutex m_mutex;
    std::unique_ptr<Window> m_window;
    AvPtr<AVFrame> m_picture;
    std::optional<uint32_t> m_fill;
    Zoom m_zoom;
    bool m_coarseWhenLarge = false;
    Scaler m_scaler;
    std::vector<uint32_t> m_canvas;
};

} // namespace Zarvo::Play
