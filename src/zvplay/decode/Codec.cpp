#include "zvplay/decode/Codec.h"

namespace Zarvo::Play {

using StreamParser::EncodeType;
using StreamParser::FrameType;

namespace {

struct KnownCodec {
    FrameType type;
    EncodeType encodeType;
    AVCodecID id;
};

constexpr KnownCodec kCodecs[] = {
    {FrameType::Video, EncodeType::H264, AV_CODEC_ID_H264},
    {FrameType::Video, EncodeType::H264Device, AV_CODEC_ID_H264},
    {FrameType::Video, EncodeType::H265, AV_CODEC_ID_HEVC},
    {FrameType::Video, EncodeType::Mpeg4, AV_CODEC_ID_MPEG4},
    {FrameType::Video, EncodeType::Mpeg2, AV_CODEC_ID_MPEG2VIDEO},
    {FrameType::Video, EncodeType::Jpeg, AV_CODEC_ID_MJPEG},
    {FrameType::Audio, EncodeType::Aac, AV_CODEC_ID_AAC},
    // The decoder of layer III reads the other layers too, and streams do not always say which they hold.
    {FrameType::Audio, EncodeType::MpegAudio, AV_CODEC_ID_MP3},
    {FrameType::Audio, EncodeType::MpegAudio, AV_CODEC_ID_MP2},
    {FrameType::Audio, EncodeType::Mp3, AV_CODEC_ID_MP3},
    {FrameType::Audio, EncodeType::G711A, AV_CODEC_ID_PCM_ALAW},
    {FrameType::Audio, EncodeType::G711U, AV_CODEC_ID_PCM_MULAW},
    {FrameType::Audio, EncodeType::Pcm8, AV_CODEC_ID_PCM_U8},
    {FrameType::Audio, EncodeType::Pcm16, AV_CODEC_ID_PCM_S16LE},
};

/// More than any camera sends; a damaged header must not take all memory.
constexpr int64_t kMostPixels = int64_t{8192} * 8192;

} // namespace

AVCodecID codecIdOf(const Format& format)
{
    const auto* known = std::ranges::find_if(kCodecs, [&](const KnownCodec& codec) {
        return codec.type == format.type && codec.encodeType == format.codec;
    });
    return known != std::end(kCodecs) ? known->id : AV_CODEC_ID_NONE;
}

std::optional<EncodeType> encodeTypeOf(AVCodecID id)
{
    const auto* known = std::ranges::find(kCodecs, id, &KnownCodec::id);
    return known != std::end(kCodecs) ? std::optional(known->encodeType) : std::nullopt;
}

void Codec::open(const Format& format)
{
    m_format = format;
    m_context.reset();
    const AVCodec* codec = avcodec_find_decoder(codecIdOf(format));
    AvPtr<AVCodecContext> context(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!context)
        return;

    // Threads that work on whole frames would each hold a picture back.
    context->thread_type = FF_THREAD_SLICE;
    context->thread_count = m_threads;
#ifdef __SANITIZE_THREAD__
    // libavcodec is not instrumented, so the atomics that order its slice threads would go unseen.
    context->thread_count = 1;
#endif
    context->max_pixels = kMostPixels;
    // Damage is everyday business on a network, and no reason to write to the application's console.
    context->log_level_offset = AV_LOG_TRACE;
    if (format.channels > 0 && format.sampleRate > 0) {
        context->sample_rate = format.sampleRate;
        av_channel_layout_default(&context->ch_layout, format.channels);
    }
    if (!format.codecData.empty()) {
        context->extradata = static_cast<uint8_t*>(av_mallocz(format.codecData.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata)
            return;
        std::ranges::copy(format.codecData, context->extradata);
        context->extradata_size = int(format.codecData.size());
    }
    if (avcodec_open2(context.get(), codec, nullptr) == 0)
        m_context = std::move(context);
}

std::vector<AvPtr<AVFrame>> Codec::decode(const Format& format, ByteView payload)
{
    if (format != m_format)
        open(format);
    const AvPtr<AVPacket> packet(av_packet_alloc());
    if (!m_context || !packet || av_new_packet(packet.get(), int(payload.size())) < 0)
        return {};
    std::ranges::copy(payload, packet->data);
    avcodec_send_packet(m_context.get(), payload.empty() ? nullptr : packet.get());

    std::vector<AvPtr<AVFrame>> frames;
    for (;;) {
        AvPtr<AVFrame> frame(av_frame_alloc());
        if (!frame || avcodec_receive_frame(m_context.get(), frame.get()) < 0)
            return frames;
        frames.push_back(std::move(frame));
    }
}

std::vector<AvPtr<AVFrame>> Codec::drain()
{
    auto frames = decode(m_format, {});
    if (m_context)
        avcodec_flush_buffers(m_context.get());
    return frames;
}

} // namespace Zarvo::Play
