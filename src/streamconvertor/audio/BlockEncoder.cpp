/*
 * Cuts interleaved 16-bit PCM of any length into the frames of libavcodec's AAC or MP2 encoder and
 * hands the packets to a callback. Samples gather in m_staged until a block is full, go into the
 * one reused m_frame in the codec's sample format, and come back through m_packet. Once open,
 * encode may be called many times; drain sends the rest, flushes the codec and closes, so further
 * sound needs another open.
 */
#include "streamconvertor/audio/BlockEncoder.h"

#include <bit>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace Zarvo::StreamConvertor {

namespace {

void fillFrame(AVFrame& frame, PcmView samples)
{
    // This format is interleaved like the input, in a single plane.
    if (frame.format == AV_SAMPLE_FMT_S16) {
        std::memcpy(frame.data[0], samples.data(), samples.size_bytes());
        return;
    }
    const auto channels = static_cast<size_t>(frame.ch_layout.nb_channels);
    for (size_t channel = 0; channel < channels; ++channel) {
        // In planar float each channel has a plane of its own and full scale is 1: 16384 becomes
        // 0.5 and -32768 becomes -1.
        auto* plane = reinterpret_cast<float*>(frame.extended_data[channel]);
        for (size_t i = channel; i < samples.size(); i += channels)
            *plane++ = static_cast<float>(samples[i]) / 32768;
    }
}

/// Whether the speakers are those of the usual layout of their count, whose surround pair may stand at the side or
/// at the back: the codecs' own layouts of five and more channels name one surround pair, which readers place either
/// way, where a layout of the speakers themselves would be one that few readers know.
bool isUsual(uint64_t speakers, uint64_t usual)
{
    constexpr uint64_t kSide = AV_CH_SIDE_LEFT | AV_CH_SIDE_RIGHT;
    constexpr uint64_t kBack = AV_CH_BACK_LEFT | AV_CH_BACK_RIGHT;
    if (speakers == usual)
        return true;
    // Only a whole side pair in place of a whole back pair counts; a usual layout that has a side
    // pair itself must match exactly.
    const bool sideForBack =
        (speakers & kSide) == kSide && (speakers & kBack) == 0 && (usual & kBack) == kBack && (usual & kSide) == 0;
    // The front three, the low frequency channel and the side pair are 0x60F. Without the side
    // pair that is 0xF, and with the back pair 0x3F, libavcodec's default for six channels.
    return sideForBack && ((speakers & ~kSide) | kBack) == usual;
}

} // namespace

void CBlockEncoder::Deleter::operator()(AVCodecContext* context) const
{
    // This frees the extradata too, so a view from configuration ends here.
    avcodec_free_context(&context);
}

void CBlockEncoder::Deleter::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

void CBlockEncoder::Deleter::operator()(AVPacket* packet) const
{
    av_packet_free(&packet);
}

bool CBlockEncoder::open(Codec codec, int sampleRate, int channels, int bitRate, int bandwidth, uint64_t speakers)
{
    // Those of one channel or two are the usual ones; others the encoder may not name, and then it takes those.
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    // A mask with more or fewer bits than there are channels cannot name them and is passed over.
    if (channels > 2 && std::popcount(speakers) == channels && !isUsual(speakers, layout.u.mask)) {
        AVChannelLayout own{};
        if (av_channel_layout_from_mask(&own, speakers) == 0 && open(codec, sampleRate, own, bitRate, bandwidth))
            return true;
    }
    return open(codec, sampleRate, layout, bitRate, bandwidth);
}

bool CBlockEncoder::open(Codec codec, int sampleRate, const AVChannelLayout& layout, int bitRate, int bandwidth)
{
    *this = {};
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec == Codec::Aac ? "aac" : "mp2");
    // Stays local until all steps have worked, so that a failed open leaves m_context empty.
    // Allocating without an encoder is allowed; the test below catches that case.
    std::unique_ptr<AVCodecContext, Deleter> context(avcodec_alloc_context3(encoder));
    m_frame.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    if (!encoder || !context || !m_frame || !m_packet)
        return false;

    // The global log level is the application's; this silences our encoder alone.
    context->log_level_offset = AV_LOG_MAX_OFFSET;
    // fillFrame writes just these two formats.
    context->sample_fmt = codec == Codec::Aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    context->sample_rate = sampleRate;
    context->bit_rate = bitRate;
    // In Hz; 0 leaves the choice to the encoder.
    context->cutoff = bandwidth;
    if (av_channel_layout_copy(&context->ch_layout, &layout) < 0 || avcodec_open2(context.get(), encoder, nullptr) < 0)
        return false;

    // The codec sets frame_size when it is opened, so the frame can only be prepared now. Format,
    // sample count and layout must all be in place before av_frame_get_buffer, which works out the
    // size from them.
    m_frame->format = context->sample_fmt;
    m_frame->nb_samples = context->frame_size;
    m_frame->pts = 0;
    if (av_channel_layout_copy(&m_frame->ch_layout, &layout) < 0 || av_frame_get_buffer(m_frame.get(), 0) < 0)
        return false;
    m_context = std::move(context);
    return true;
}

ByteView CBlockEncoder::configuration() const
{
    if (!m_context || !m_context->extradata)
        return {};
    return {m_context->extradata, static_cast<size_t>(m_context->extradata_size)};
}

bool CBlockEncoder::encode(PcmView samples, const PacketProc& onPacket)
{
    if (!isOpen())
        return false;
    // With a block of 2048 and 1500 samples staged, 3000 more are taken as 548, 2048 and 404: two
    // blocks are encoded and 404 samples wait. When a block fails, the rest of the input is
    // dropped.
    while (!samples.empty()) {
        const PcmView part = samples.first(std::min(samples.size(), blockSize() - m_staged.size()));
        m_staged.insert(m_staged.end(), part.begin(), part.end());
        samples = samples.subspan(part.size());
        if (m_staged.size() == blockSize() && !encodeStaged(onPacket))
            return false;
    }
    return true;
}

bool CBlockEncoder::drain(const PacketProc& onPacket)
{
    if (!isOpen())
        return false;
    // A partial block goes first; the null frame then tells the codec that the sound has ended,
    // and it gives out what it held. It takes no frames after that, so the whole object is reset,
    // even when a step failed.
    const bool drained = (m_staged.empty() || encodeStaged(onPacket)) && send(nullptr, onPacket);
    *this = {};
    return drained;
}

size_t CBlockEncoder::blockSize() const
{
    return static_cast<size_t>(m_context->frame_size) * static_cast<size_t>(m_context->ch_layout.nb_channels);
}

bool CBlockEncoder::encodeStaged(const PacketProc& onPacket)
{
    // Adds zeros, which are silence, when drain comes with a partial block.
    m_staged.resize(blockSize());
    // The codec may still refer to the buffer of the frame before. This gives the frame one of its
    // own, and so has to come before the samples are written.
    const bool writable = av_frame_make_writable(m_frame.get()) >= 0;
    if (writable)
        fillFrame(*m_frame, m_staged);
    m_staged.clear();
    if (!writable || !send(m_frame.get(), onPacket))
        return false;
    // Counts samples per channel: 0, 1024, 2048 and so on for AAC.
    m_frame->pts += m_frame->nb_samples;
    return true;
}

bool CBlockEncoder::send(const AVFrame* frame, const PacketProc& onPacket)
{
    int result = avcodec_send_frame(m_context.get(), frame);
    // One frame may give no packet or several. Fetching them until the codec asks for input makes
    // room for the next frame.
    while (result >= 0 && (result = avcodec_receive_packet(m_context.get(), m_packet.get())) >= 0) {
        // The bytes last only for this call, since the next line releases them.
        onPacket({m_packet->data, static_cast<size_t>(m_packet->size)});
        av_packet_unref(m_packet.get());
    }
    // EAGAIN is the normal end after a frame, AVERROR_EOF the one after the null frame; other
    // codes are failures.
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
}

} // namespace Zarvo::StreamConvertor
