/*
 * Drives the application's parser and packer: `appendBuffered` collects bytes, and
 * `convertBuffered` has them parsed and the frames packed into `out`. Sound that is neither AAC
 * nor MPEG audio first goes through `m_audio`, which may keep samples back, so a frame in need not
 * give a frame out. After `inputEnd`, the next conversion closes the encoder and packs what it
 * still held under the keys of the last sound frame.
 */
#include "streamconvertor/ComponentContext.h"

#include "mediabase/ByteReader.h"

#include <utility>

namespace Zarvo::StreamConvertor {

using StreamParser::EncodeType;

namespace {

// In the numbering of the frame keys.
constexpr int64_t kAudioFrame = 'A';
constexpr int64_t kAac = 33;
constexpr int64_t kMpegAudio = 38;

constexpr int kMpegAudioRate = 16000;

EncodeType encodeTypeFromFrameKey(int64_t code)
{
    static constexpr std::pair<int64_t, EncodeType> kCodes[] = {
        {1, EncodeType::Mpeg4},  {2, EncodeType::H264Device}, {3, EncodeType::Jpeg},
        {21, EncodeType::Pcm8},  {27, EncodeType::MsAdpcm},   {28, EncodeType::G711A},
        {30, EncodeType::Pcm16}, {31, EncodeType::G711U},     {kAac, EncodeType::Aac},
        {39, EncodeType{32}},    {40, EncodeType::Mp3},       {kMpegAudio, EncodeType::MpegAudio},
    };
    const auto* found = std::ranges::find(kCodes, code, &std::pair<int64_t, EncodeType>::first);
    return found != std::end(kCodes) ? found->second : EncodeType::Unknown;
}

} // namespace

ConvertResult ComponentContext::appendBuffered(ByteView data)
{
    append(m_input, data);
    return data.empty() ? kBadInput : kOk;
}

ConvertResult ComponentContext::convertBuffered(Memory::CPacket& out)
{
    // The whole buffer goes in each time. It is emptied below only after some frame was found; if
    // 500 bytes hold none and 700 follow, the parser is next given all 1200.
    m_parser->inputData(m_input);
    bool foundFrame = false;
    OptionMap keys;
    DataPtr frame;
    while (m_parser->getFrame(keys, frame)) {
        foundFrame = true;
        MediaBase::ByteReader in(frame ? frame->bytes() : ByteView());
        in.skip(static_cast<size_t>(keys["headerlen"]));
        const ByteView body = in.bytes(static_cast<size_t>(keys["framebodylen"]));
        // A frame shorter than its keys claim, such as 300 bytes for a 40-byte header and a
        // 320-byte body, is skipped.
        if (!in.ok())
            continue;
        const bool sound = keys["frametype"] == kAudioFrame;
        // Every layer of MPEG audio goes on as it is, at its own rate.
        if (sound && StreamParser::isMpegAudio(encodeTypeFromFrameKey(keys["encodetype"])))
            keys["encodetype"] = kMpegAudio;
        if (sound && keys["encodetype"] != kMpegAudio && keys["encodetype"] != kAac)
            packAsMpegAudio(body, keys, out);
        else
            m_packer->packFrame(body, keys, out);
    }
    if (foundFrame)
        m_input.clear();
    // Clearing the flag makes the tail come once for each `inputEnd`. If the encoder was never
    // configured, there is nothing to close.
    if (std::exchange(m_ended, false) && m_audio.isConfigured()) {
        if (const ByteView tail = m_audio.close(); !tail.empty())
            packEncoded(tail, m_lastSoundKeys, out);
    }
    return kOk;
}

void ComponentContext::packAsMpegAudio(ByteView body, OptionMap& keys, Memory::CPacket& out)
{
    StreamParser::ParserFrameInfo frame{.frameType = StreamParser::FrameType::Audio,
                                        .encodeType = encodeTypeFromFrameKey(keys["encodetype"]),
                                        .sampleRate = static_cast<int32_t>(keys["samplespersec"]),
                                        .bitsPerSample = static_cast<int32_t>(keys["bitspersample"]),
                                        .channels = static_cast<int32_t>(keys["channels"])};
    frame.setPayload(body);
    // The application's packer is given no times: the sound is to be heard at its place by its samples alone, not
    // later by the encoder's delay.
    if (!m_audio.isConfigured() && m_audio.configure(kMpegAudioRate, frame.channels))
        m_audio.startOnTime();
    const ByteView encoded = m_audio.encode(frame).value_or(ByteView());
    // Kept even when nothing was encoded yet, since the tail may hold this frame's samples.
    m_lastSoundKeys = keys;
    if (encoded.empty()) {
        out.setUsedSize(0);
        return;
    }
    packEncoded(encoded, keys, out);
}

void ComponentContext::packEncoded(ByteView encoded, OptionMap keys, Memory::CPacket& out)
{
    // `keys` is a copy, so the caller's map, `m_lastSoundKeys` included, keeps the source's
    // values.
    keys["encodetype"] = kMpegAudio;
    keys["headerlen"] = 0;
    keys["framedatalen"] = std::ssize(encoded);
    keys["samplespersec"] = kMpegAudioRate;
    m_packer->packFrame(encoded, keys, out);
}

} // namespace Zarvo::StreamConvertor
