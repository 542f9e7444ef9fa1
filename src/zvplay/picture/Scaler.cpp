#include "zvplay/picture/Scaler.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace Zarvo::Play {

namespace {

/// JPEG's formats are these at full range, and libswscale complains when it is given them.
AVPixelFormat plainFormat(int format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    default:
        return AVPixelFormat(format);
    }
}

bool isRgb(AVPixelFormat format)
{
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
    return description && (description->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

bool isPlanarYuv8(AVPixelFormat format)
{
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
    return description && (description->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) == 0 &&
           (description->flags & AV_PIX_FMT_FLAG_PLANAR) != 0 && description->nb_components >= 3 &&
           description->comp[0].depth == 8;
}

} // namespace

bool Scaler::Step::prepare(Size from, AVPixelFormat source, Size to, AVPixelFormat format, int method)
{
    context.reset(sws_getContext(from.width, from.height, source, to.width, to.height, format, method, nullptr, nullptr,
                                 nullptr));
    result.reset(av_frame_alloc());
    if (!context || !result)
        return false;
    result->width = to.width;
    result->height = to.height;
    result->format = format;
    return av_frame_get_buffer(result.get(), 0) == 0;
}

AVFrame* Scaler::Step::run(const AVFrame& picture) const
{
    const int rows =
        sws_scale(context.get(), picture.data, picture.linesize, 0, picture.height, result->data, result->linesize);
    return rows > 0 ? result.get() : nullptr;
}

bool Scaler::prepare(const AVFrame& picture, Size size, AVPixelFormat format, int method)
{
    constexpr int kUnchanged = 1 << 16; // Contrast and saturation, in 16.16 fixed point.

    const AVPixelFormat source = plainFormat(picture.format);
    // Shrinking straight into RGB filters each output pixel's colours from many lines of the planes. Shrinking the
    // planes first, to 4:2:2, which keeps the colours that RGB would have, and then turning the colours of the small
    // picture costs a fifth less when the window is much smaller than the picture. 4:2:2 gives each colour sample two
    // columns, so at an odd width the colours would drift from the brightness by up to a column towards the right;
    // such a window is shrunk straight into RGB.
    constexpr AVPixelFormat kShrunk = AV_PIX_FMT_YUV422P;
    const bool shrinks = picture.width > size.width && picture.height > size.height && size.width % 2 == 0;
    m_shrink.reset();
    Size convertFrom = sizeOf(picture);
    AVPixelFormat convertFormat = source;
    if (shrinks && isPlanarYuv8(source) && isRgb(format)) {
        if (!m_shrink.emplace().prepare(sizeOf(picture), source, size, kShrunk, method))
            return false;
        convertFrom = size;
        convertFormat = kShrunk;
    }
    if (!m_convert.prepare(convertFrom, convertFormat, size, format, method))
        return false;
    const bool fullRange = picture.color_range == AVCOL_RANGE_JPEG || source != picture.format;
    sws_setColorspaceDetails(m_convert.context.get(), sws_getCoefficients(picture.colorspace), fullRange,
                             sws_getCoefficients(SWS_CS_ITU601), true, 0, kUnchanged, kUnchanged);
    return true;
}

AVFrame* Scaler::scale(const AVFrame& picture, Size size, AVPixelFormat format, int method)
{
    const std::tuple job(sizeOf(picture), picture.format, picture.colorspace, picture.color_range, size, format,
                         method);
    if (job != m_preparedFor) {
        m_preparedFor = job;
        m_prepared = prepare(picture, size, format, method);
    }
    if (!m_prepared)
        return nullptr;
    const AVFrame* shrunk = m_shrink ? m_shrink->run(picture) : &picture;
    return shrunk ? m_convert.run(*shrunk) : nullptr;
}

} // namespace Zarvo::Play
