/*
 * Keeps the last picture, an optional fill colour and the zoom, and paints them into the window by
 * way of a canvas in memory. A fill hides the picture until setPicture brings the next one. Public
 * methods take the mutex, while draw and paintPicture rely on their caller holding it. New
 * pictures and zoom changes are only stored, and show with the next draw.
 */
#include "zvplay/picture/View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Zarvo::Play {

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr int kLargePicture = 1920 * 1080;
/// A picture that shrinks by this much each way is averaged over areas, which is cheaper than bilinear filtering at
/// that ratio and as smooth.
constexpr int kAreaShrink = 2;
constexpr float kZoomLimit = 1024;

/// Along one axis, the part of the picture that is seen and the part of the window that shows it, in pixels.
struct Extent {
    int pictureStart = 0;
    int pictureEnd = 0;
    int windowStart = 0;
    int windowLength = 0;
};

// Solves window = scale * point + shift for the window's edges, and clamps both sides. With a
// picture of 1920, a window of 960 and no shift, scale 2 shows picture pixels 480 to 1440 across
// the whole window; scale 0.5 shows all 1920 in 480 pixels from 240 on. A picture shifted out of
// sight gets a window length of 0.
Extent visibleExtent(float scale, float shift, int pictureLength, int windowLength)
{
    const auto pixel = [](float point, int length) {
        return int(std::lround((std::clamp(point, -1.0F, 1.0F) + 1) / 2 * float(length)));
    };
    const int windowStart = pixel(shift - scale, windowLength);
    // An even start keeps the colour planes in step with the brightness.
    return {pixel((-1 - shift) / scale, pictureLength) & ~1, pixel((1 - shift) / scale, pictureLength), windowStart,
            pixel(shift + scale, windowLength) - windowStart};
}

AvPtr<AVFrame> cropped(const AVFrame& picture, const Extent& across, const Extent& down)
{
    // The clone shares the pixels and only its own pointers and size change, so the stored picture
    // stays whole.
    AvPtr<AVFrame> part(av_frame_clone(&picture));
    if (!part)
        return nullptr;
    part->crop_left = across.pictureStart;
    part->crop_right = picture.width - across.pictureEnd;
    part->crop_top = down.pictureStart;
    part->crop_bottom = picture.height - down.pictureEnd;
    // Without the unaligned flag the left edge would be rounded to suit memory alignment, and the
    // picture would be off while panning.
    return av_frame_apply_cropping(part.get(), AV_FRAME_CROP_UNALIGNED) == 0 ? std::move(part) : nullptr;
}

} // namespace

bool View::setWindow(uint32_t id)
{
    const std::lock_guard lock(m_mutex);
    m_window = id ? Window::attach(id) : nullptr;
    draw();
    // Removing the window with an id of 0 is a success too.
    return m_window || !id;
}

void View::setPicture(AvPtr<AVFrame> picture)
{
    const std::lock_guard lock(m_mutex);
    m_picture = std::move(picture);
    m_fill.reset();
}

AvPtr<AVFrame> View::picture() const
{
    const std::lock_guard lock(m_mutex);
    // A new reference to the same pixels, so the caller can work on it without the lock while
    // setPicture moves on.
    return AvPtr<AVFrame>(m_picture ? av_frame_clone(m_picture.get()) : nullptr);
}

bool View::redraw()
{
    const std::lock_guard lock(m_mutex);
    return draw();
}

void View::redrawIfDamaged()
{
    const std::lock_guard lock(m_mutex);
    if (m_window && m_window->needsRedraw())
        draw();
}

bool View::fill(uint32_t colour)
{
    const std::lock_guard lock(m_mutex);
    m_fill = colour;
    return draw();
}

Zoom View::zoom() const
{
    const std::lock_guard lock(m_mutex);
    return m_zoom;
}

bool View::zoomBy(float factor, float dx, float dy)
{
    const std::lock_guard lock(m_mutex);
    // The shift grows with the scale, so the point at the window's centre stays there: at scale 1
    // and x 0.5 that is point -0.5, and after a factor of 2, with x 1, it still is.
    const Zoom zoom{m_zoom.scale * factor, m_zoom.x * factor + dx, m_zoom.y * factor + dy};
    // Keeps the scale above zero, as visibleExtent divides by it. NaN fails these comparisons as
    // well, and a refused change leaves the old zoom.
    const bool sane = zoom.scale >= 1 / kZoomLimit && zoom.scale <= kZoomLimit && std::abs(zoom.x) <= kZoomLimit &&
                      std::abs(zoom.y) <= kZoomLimit;
    if (sane)
        m_zoom = zoom;
    return sane;
}

void View::resetZoom()
{
    const std::lock_guard lock(m_mutex);
    m_zoom = {};
}

void View::scaleLargePicturesCoarsely(bool coarsely)
{
    const std::lock_guard lock(m_mutex);
    m_coarseWhenLarge = coarsely;
}

bool View::draw()
{
    const Size size = m_window ? m_window->size() : Size{};
    // A window without area counts as a failure; one with nothing to show yet does not.
    if (size.empty())
        return false;
    if (m_picture || m_fill) {
        if (m_fill)
            m_canvas.assign(size_t(size.width) * size.height, *m_fill);
        else
            paintPicture(size);
        m_window->draw(m_canvas, size);
    }
    return true;
}

void View::paintPicture(Size size)
{
    const Extent across = visibleExtent(m_zoom.scale, m_zoom.x, m_picture->width, size.width);
    // Zoom counts upwards but rows count downwards, hence the minus: with y at 0.5 in a window of
    // 1080 rows, the picture loses its top quarter and ends at row 810.
    const Extent down = visibleExtent(m_zoom.scale, -m_zoom.y, m_picture->height, size.height);
    const Size shown{across.windowLength, down.windowLength};
    const AVFrame* scaled = nullptr;
    if (const AvPtr<AVFrame> part = shown.empty() ? nullptr : cropped(*m_picture, across, down)) {
        // Judged by the visible part, so zooming far into a large picture brings the finer methods
        // back.
        const bool coarse = m_coarseWhenLarge && part->width * part->height > kLargePicture;
        const bool shrinks = part->width >= kAreaShrink * shown.width && part->height >= kAreaShrink * shown.height;
        // For example, 3840x2160 shown at 1920x1080 is averaged over areas, and at 2560x1440
        // filtered bilinearly.
        const int method = coarse ? SWS_FAST_BILINEAR : shrinks ? SWS_AREA : SWS_BILINEAR;
        scaled = m_scaler.scale(*part, shown, AV_PIX_FMT_BGRA, method);
    }

    // Where the picture covers the window, which is the common case, it needs no black beneath it.
    if (scaled && shown == size)
        m_canvas.resize(size_t(size.width) * size.height);
    else
        m_canvas.assign(size_t(size.width) * size.height, kBlack);
    // Copied row by row, because the scaled picture's lines may be padded and the canvas may be
    // wider than the part shown. If scaling failed, the canvas stays black.
    for (int row = 0; scaled && row < shown.height; ++row) {
        std::memcpy(&m_canvas[size_t(down.windowStart + row) * size.width + across.windowStart],
                    scaled->data[0] + ptrdiff_t(row) * scaled->linesize[0], shown.width * sizeof(uint32_t));
    }
}

} // namespace Zarvo::Play
