/*
 * Turns frames into pictures and into 16-bit sound at the speaker's rate and channel count. Both
 * kinds pass through clearPayload first, which hands encrypted frames to one shared decrypter.
 * Pictures then meet two gates, a key picture before the codec and an undamaged picture after it,
 * and drainPictures closes both again. Sound goes to StreamConvertor first and to libavcodec if
 * that declines, and either way ends in resample. Codecs, gates and resampler carry state from
 * frame to frame, so frames must come in stream order.
 */
#include "zvplay/decode/Decoder.h"

#include "streamconvertor/audio/Decoders.h"

namespace Zarvo::Play {

using namespace StreamParser;

namespace {

constexpr int kLowestRate = 4000;
constexpr int kHighestRate = 192000;
constexpr int kMostChannels = 8;

AvPtr<SwrContext> makeResampler(AVSampleFormat format, int rate, int channels)
{
    // These numbers come from the stream, so they may be nonsense. A null result makes resample
    // add nothing.
    if (rate < kLowestRate || rate > kHighestRate || channels > kMostChannels)
        return nullptr;
    AVChannelLayout from{};
    AVChannelLayout to{};
    av_channel_layout_default(&from, channels);
    av_channel_layout_default(&to, kSpeakerChannels);
    SwrContext* made = nullptr;
    swr_alloc_set_opts2(&made, &to, AV_SAMPLE_FMT_S16, kSpeakerRate, &from, format, rate, 0, nullptr);
    AvPtr<SwrContext> resampler(made);
    if (resampler && channels == 1) {
        // Left to itself the library would make it 3 dB quieter.
        constexpr double kToBothSides[kSpeakerChannels] = {1, 1};
        // Has to come before swr_init, which builds the mixing from it. A mono sample of 1000
        // becomes 1000 on each side.
        swr_set_matrix(made, kToBothSides, 1);
    }
    return resampler && swr_init(made) == 0 ? std::move(resampler) : nullptr;
}

} // namespace

void Decoder::setKey(const Bytes& key)
{
    // Setting the same key again must not replace the decrypter, which would lose what it has
    // parsed so far.
    if (key == m_key)
        return;
    m_key = key;
    m_decrypter = std::make_unique<CStreamAnalyzer>(StreamType::ZVAV);
    m_decrypter->setDecryptKey(KeyType::Aes, key);
}

ByteView Decoder::clearPayload(const Frame& frame)
{
    if (!frame.encrypted)
        return frame.payload;
    if (!m_decrypter)
        return {};
    m_decrypter->inputData(frame.whole);
    ByteView payload;
    // Reads until nothing is left, so that no record waits for the next frame. The last good one
    // counts; without one the payload stays empty, which the callers treat as a failure.
    for (ParserFrameInfo record; m_decrypter->getFrame(record) == kOk;) {
        if (record.frameStatus == FrameStatus::Good)
            payload = record.payloadBytes();
    }
    return payload;
}

std::vector<AvPtr<AVFrame>> Decoder::decodePictures(const Frame& frame)
{
    const ByteView payload = clearPayload(frame);
    // An unreadable frame closes the gate again, since later pictures may refer to it: after key,
    // unreadable, dependent, key, only the two key pictures are decoded. It also keeps an empty
    // payload from the codec, which would take it for the end of the stream.
    m_sawKeyPicture = !payload.empty() && (m_sawKeyPicture || !frame.dependent);
    if (!m_sawKeyPicture)
        return {};
    return afterFirstSound(m_video.decode(frame.format, payload));
}

std::vector<AvPtr<AVFrame>> Decoder::drainPictures()
{
    m_sawKeyPicture = false;
    auto pictures = afterFirstSound(m_video.drain());
    // Only now, because afterFirstSound still needs the flag for the pictures just drained.
    m_sawSoundPicture = false;
    return pictures;
}

/// Random bytes that pass for slices still come out as pictures, with the decoder's own note that they are not.
/// Once a sound one has been shown, a damaged one is what a lost packet leaves, and better than a frozen picture.
std::vector<AvPtr<AVFrame>> Decoder::afterFirstSound(std::vector<AvPtr<AVFrame>> pictures)
{
    // The flag changes during the pass: of damaged, whole, damaged, the last two stay.
    std::erase_if(pictures, [&](const AvPtr<AVFrame>& picture) {
        const bool damaged = picture->decode_error_flags != 0 || (picture->flags & AV_FRAME_FLAG_CORRUPT) != 0;
        m_sawSoundPicture = m_sawSoundPicture || !damaged;
        return !m_sawSoundPicture;
    });
    return pictures;
}

Samples Decoder::decodeSound(const Frame& frame)
{
    const Format& format = frame.format;
    ParserFrameInfo record{.frameType = format.type, .encodeType = format.codec, .bitsPerSample = format.bitsPerSample};
    record.setPayload(clearPayload(frame));
    if (record.payloadLength == 0)
        return {};

    Samples samples;
    if (StreamConvertor::Pcm pcm; StreamConvertor::decodeAudio(record, pcm)) {
        // A format without a channel count is taken as mono, which also avoids dividing by zero.
        // The PCM size counts all channels: 640 stereo values are 320 per channel.
        const int channels = std::max(format.channels, 1);
        const auto* plane = reinterpret_cast<const uint8_t*>(pcm.data());
        resample(&plane, int(pcm.size()) / channels, AV_SAMPLE_FMT_S16, format.sampleRate, channels, samples);
        return samples;
    }
    // Rate and layout are taken from the decoded block, which may differ from what the frame's
    // format says.
    for (const auto& block : m_audio.decode(format, record.payloadBytes())) {
        resample(const_cast<const uint8_t**>(block->extended_data), block->nb_samples, AVSampleFormat(block->format),
                 block->sample_rate, block->ch_layout.nb_channels, samples);
    }
    return samples;
}

void Decoder::resample(const uint8_t** planes, int count, AVSampleFormat format, int rate, int channels, Samples& out)
{
    if (const std::tuple input(format, rate, channels); input != m_resamplerInput) {
        // Remembered even if no resampler can be made, so that a hopeless input is not tried again
        // with each block.
        m_resamplerInput = input;
        m_resampler = makeResampler(format, rate, channels);
    }
    const int room = m_resampler ? swr_get_out_samples(m_resampler.get(), count) : 0;
    if (room <= 0)
        return;
    const size_t start = out.size();
    // Room is an upper bound, so the surplus is cut off after converting: with room for 1040 and
    // 1024 made, 1024 per channel stay. A failed conversion leaves the earlier samples as they
    // were.
    out.resize(start + size_t(room) * kSpeakerChannels);
    auto* target = reinterpret_cast<uint8_t*>(&out[start]);
    const int made = swr_convert(m_resampler.get(), &target, room, planes, count);
    out.resize(start + size_t(std::max(made, 0)) * kSpeakerChannels);
}

} // namespace Zarvo::Play
