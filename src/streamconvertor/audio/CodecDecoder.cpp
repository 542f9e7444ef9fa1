#include "streamconvertor/audio/CodecDecoder.h"

#include "mediabase/Ac3.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace Zarvo::StreamConvertor {

using StreamParser::EncodeType;
using StreamParser::ParserFrameInfo;

namespace {

AVCodecID codecIdOf(EncodeType codec)
{
    switch (codec) {
    case EncodeType::Aac:
        return AV_CODEC_ID_AAC;
    case EncodeType::MpegAudio:
    case EncodeType::Mp3:
        // Its decoder takes all three layers.
        return AV_CODEC_ID_MP3;
    case EncodeType::Adpcm:
        return AV_CODEC_ID_ADPCM_IMA_WAV;
    case EncodeType::MsAdpcm:
        return AV_CODEC_ID_ADPCM_MS;
    case EncodeType::SwfAdpcm:
        return AV_CODEC_ID_ADPCM_SWF;
    case EncodeType::Ac3:
        return AV_CODEC_ID_AC3;
    // G.721 is the 32 kbit/s G.726 of old. Frames bring them as RTP does, the first code word in the lowest bits.
    case EncodeType::G721:
    case EncodeType::G726At40:
    case EncodeType::G726At32:
    case EncodeType::G726At24:
    case EncodeType::G726At16:
        return AV_CODEC_ID_ADPCM_G726LE;
    case EncodeType::G723:
        return AV_CODEC_ID_G723_1;
    case EncodeType::G729:
        return AV_CODEC_ID_G729;
    default:
        return AV_CODEC_ID_NONE;
    }
}

int16_t sampleOf(const AVFrame& frame, int channel, int index)
{
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int channels = frame.ch_layout.nb_channels;
    const int at = planar ? index : index * channels + channel;
    const uint8_t* data = frame.extended_data[planar ? channel : 0];
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const int16_t*>(data)[at];
    case AV_SAMPLE_FMT_S32:
        return static_cast<int16_t>(reinterpret_cast<const int32_t*>(data)[at] >> 16);
    case AV_SAMPLE_FMT_FLT:
        return saturate(std::lround(double{reinterpret_cast<const float*>(data)[at]} * 32768));
    case AV_SAMPLE_FMT_DBL:
        return saturate(std::lround(reinterpret_cast<const double*>(data)[at] * 32768));
    default:
        return 0;
    }
}

} // namespace

void CCodecDecoder::Deleter::operator()(AVCodecContext* context) const
{
    avcodec_free_context(&context);
}

void CCodecDecoder::Deleter::operator()(AVCodecParserContext* parser) const
{
    av_parser_close(parser);
}

void CCodecDecoder::Deleter::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

void CCodecDecoder::Deleter::operator()(AVPacket* packet) const
{
    av_packet_free(&packet);
}

CCodecDecoder::CCodecDecoder() = default;
CCodecDecoder::~CCodecDecoder() = default;
CCodecDecoder::CCodecDecoder(CCodecDecoder&&) noexcept = default;
CCodecDecoder& CCodecDecoder::operator=(CCodecDecoder&&) noexcept = default;

bool CCodecDecoder::decodes(EncodeType codec)
{
    return codecIdOf(codec) != AV_CODEC_ID_NONE;
}

bool CCodecDecoder::open(const ParserFrameInfo& frame)
{
    m_context.reset();
    const AVCodecID id = codecIdOf(frame.encodeType);
    const AVCodec* decoder = avcodec_find_decoder(id);
    std::unique_ptr<AVCodecContext, Deleter> context(avcodec_alloc_context3(decoder));
    m_frame.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    if (!decoder || !context || !m_frame || !m_packet)
        return false;

    // The global log level is the application's; this silences our decoder alone.
    context->log_level_offset = AV_LOG_MAX_OFFSET;
    const bool inBlocks = id == AV_CODEC_ID_ADPCM_IMA_WAV || id == AV_CODEC_ID_ADPCM_MS || id == AV_CODEC_ID_ADPCM_SWF;
    if (inBlocks) {
        // A frame of these is one block, which names neither its rate nor its channels.
        constexpr int kBitsPerCodedSample = 4;
        context->sample_rate = frame.sampleRate;
        context->block_align = frame.payloadLength;
        context->bits_per_coded_sample = kBitsPerCodedSample;
        av_channel_layout_default(&context->ch_layout, std::max(frame.channels, 1));
    }
    const bool speech = id == AV_CODEC_ID_ADPCM_G726LE || id == AV_CODEC_ID_G723_1 || id == AV_CODEC_ID_G729;
    if (speech) {
        // The telephone's codecs: one channel at 8 kHz, whatever a header says, and nothing in the data to tell.
        constexpr int kSpeechRate = 8000;
        context->sample_rate = kSpeechRate;
        context->bits_per_coded_sample = StreamParser::g726Bits(frame.encodeType);
        av_channel_layout_default(&context->ch_layout, 1);
    }
    if (avcodec_open2(context.get(), decoder, nullptr) < 0)
        return false;
    // libavcodec's parser of AC-3 keeps each frame until the next one begins, and so the last one for good: the frames
    // are cut by their own headers.
    // That of G.729 guesses the size of its frames from a bit rate that nothing states; its decoder takes a packet of
    // as many frames as come.
    m_parser.reset(inBlocks || id == AV_CODEC_ID_AC3 || id == AV_CODEC_ID_G729 ? nullptr : av_parser_init(id));
    m_unfinished.clear();
    m_context = std::move(context);
    m_codec = frame.encodeType;
    return true;
}

bool CCodecDecoder::decode(const ParserFrameInfo& frame, Pcm& samples, int& sampleRate, int& channels)
{
    samples.clear();
    if ((!m_context || frame.encodeType != m_codec) && !open(frame))
        return false;

    ByteView data = frame.payloadBytes();
    if (m_codec == EncodeType::Ac3)
        return sendAc3Frames(data, samples) && describe(sampleRate, channels);
    if (!m_parser && !send(data, samples))
        return false;
    while (m_parser && !data.empty()) {
        uint8_t* packet = nullptr;
        int packetSize = 0;
        const int used = av_parser_parse2(m_parser.get(), m_context.get(), &packet, &packetSize, data.data(),
                                          static_cast<int>(data.size()), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return false;
        data = data.subspan(static_cast<size_t>(used));
        if (packetSize > 0 && !send({packet, static_cast<size_t>(packetSize)}, samples))
            return false;
        if (used == 0 && packetSize == 0)
            break;
    }
    return describe(sampleRate, channels);
}

bool CCodecDecoder::describe(int& sampleRate, int& channels) const
{
    sampleRate = m_context->sample_rate;
    channels = m_context->ch_layout.nb_channels;
    return true;
}

uint64_t CCodecDecoder::speakers() const
{
    if (!m_context)
        return 0;
    // libavutil's channel masks take the bits of the wave format's.
    const AVChannelLayout& layout = m_context->ch_layout;
    return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
}

/// What does not begin a frame is skipped; a frame that the data leaves unfinished waits for the rest.
bool CCodecDecoder::sendAc3Frames(ByteView data, Pcm& samples)
{
    append(m_unfinished, data);
    ByteView rest = m_unfinished;
    while (!rest.empty()) {
        const auto header = MediaBase::parseAc3Header(rest);
        if (!header) {
            rest = rest.subspan(1);
            continue;
        }
        if (header->frameSize > rest.size())
            break;
        if (!send(rest.first(header->frameSize), samples))
            return false;
        rest = rest.subspan(header->frameSize);
    }
    m_unfinished = copyOf(rest);
    return true;
}

/// Appends what the packet completes.
bool CCodecDecoder::send(ByteView packet, Pcm& samples)
{
    m_packet->data = const_cast<uint8_t*>(packet.data());
    m_packet->size = static_cast<int>(packet.size());
    int result = avcodec_send_packet(m_context.get(), m_packet.get());
    m_packet->data = nullptr;
    m_packet->size = 0;
    // A damaged frame costs its samples, not the stream.
    if (result == AVERROR_INVALIDDATA)
        return true;
    while (result >= 0 && (result = avcodec_receive_frame(m_context.get(), m_frame.get())) >= 0) {
        const int channels = m_frame->ch_layout.nb_channels;
        for (int i = 0; i < m_frame->nb_samples; ++i) {
            for (int channel = 0; channel < channels; ++channel)
                samples.push_back(sampleOf(*m_frame, channel, i));
        }
        av_frame_unref(m_frame.get());
    }
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
}

} // namespace Zarvo::StreamConvertor
