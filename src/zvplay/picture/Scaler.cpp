#include "zvplay/picture/Scaler.h"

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

} // namespace

bool Scaler::prepare(const AVFrame& picture, Size size, AVPixelFormat format, int method)
{
    constexpr int kUnchanged = 1 << 16; // Contrast and saturation, in 16.16 fixed point.

    const AVPixelFormat source = plainFormat(picture.format);
    m_context.reset(sws_getContext(picture.width, picture.height, source, size.width, size.height, format, method,
                                   nullptr, nullptr, nullptr));
    m_result.reset(av_frame_alloc());
    if (!m_context || !m_result)
        return false;
    const bool fullRange = picture.color_range == AVCOL_RANGE_JPEG || source != picture.format;
    sws_setColorspaceDetails(m_context.get(), sws_getCoefficients(picture.colorspace), fullRange,
                             sws_getCoefficients(SWS_CS_ITU601), true, 0, kUnchanged, kUnchanged);
    m_result->width = size.width;
    m_result->height = size.height;
    m_result->format = format;
    return av_frame_get_buffer(m_result.get(), 0) == 0;
}

AVFrame* Scaler::scale(const AVFrame& picture, Size size, AVPixelFormat format, int method)
{
    const std::tuple job(sizeOf(picture), picture.format, picture.colorspace, picture.color_range, size, format,
                         method);
    if (job != m_preparedFor) {
        m_preparedFor = job;
        if (!prepare(picture, size, format, method))
            m_context.reset();
    }
    if (!m_context)
        return nullptr;
    const int rows = sws_scale(m_context.get(), picture.data, picture.linesize, 0, picture.height, m_result->data,
                               m_result->linesize);
    return rows > 0 ? m_result.get() : nullptr;
}

} // namespace Zarvo::Play
