/*
 * Writes a picture as a JPEG file at its own size: two scalers take it to RGB and on to full-range
 * 4:2:0, and libavcodec's MJPEG encoder makes a single packet of it. Everything used is local to
 * the call, and a failure before the write leaves the file untouched.
 */
#include "zvplay/picture/Snapshot.h"

#include "infra/File.h"
#include "zvplay/picture/Scaler.h"

namespace Zarvo::Play {

namespace {

/// From 1, the finest, to 31.
constexpr int kQuantiser = 2;

AvPtr<AVPacket> encodeJpeg(AVFrame& picture)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    const AvPtr<AVCodecContext> encoder(avcodec_alloc_context3(codec));
    AvPtr<AVPacket> jpeg(av_packet_alloc());
    if (!codec || !encoder || !jpeg)
        return nullptr;
    encoder->width = picture.width;
    encoder->height = picture.height;
    // The frame is labelled plain YUV420P, but Scaler fills it at full range, which is what this
    // format declares.
    encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
    encoder->time_base = {1, 1};
    encoder->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
    // Obeyed only because of the QSCALE flag above, and counted in lambda units, hence the factor.
    picture.quality = kQuantiser * FF_QP2LAMBDA;
    const bool encoded = avcodec_open2(encoder.get(), codec, nullptr) == 0 &&
                         avcodec_send_frame(encoder.get(), &picture) == 0 &&
                         avcodec_receive_packet(encoder.get(), jpeg.get()) == 0;
    return encoded ? std::move(jpeg) : nullptr;
}

} // namespace

bool writeJpeg(const AVFrame& picture, const char* path)
{
    // By way of RGB, because JPEG has one colour matrix and video has several.
    constexpr int kMethod = SWS_BILINEAR | SWS_ACCURATE_RND;
    Scaler toRgb;
    // A second scaler, because the RGB picture belongs to the first and lasts only until its next
    // call.
    Scaler toYuv;
    const AVFrame* rgb = toRgb.scale(picture, sizeOf(picture), AV_PIX_FMT_BGRA, kMethod);
    AVFrame* yuv = rgb ? toYuv.scale(*rgb, sizeOf(picture), AV_PIX_FMT_YUV420P, kMethod) : nullptr;
    const AvPtr<AVPacket> jpeg = yuv ? encodeJpeg(*yuv) : nullptr;
    if (!jpeg)
        return false;

    return Infra::writeFile(path, {jpeg->data, static_cast<size_t>(jpeg->size)});
}

} // namespace Zarvo::Play
