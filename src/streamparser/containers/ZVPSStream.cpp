/*
 * Turns each pack of the devices' program stream into one frame. parsePack joins the payloads of
 * the pack's video or audio packets, while readMap and readTime update the Track of each medium.
 * Only after the last packet is the frame described, so a map in the same pack already applies to
 * it. A map also sets m_keyPending, which makes the next video frame a key frame and ties its date
 * to that frame's time stamp.
 */
#include "streamparser/containers/ZVPSStream.h"

#include "mediabase/ByteReader.h"
#include "streamparser/containers/MpegSystems.h"
#include "streamparser/core/DateTime.h"
#include "streamparser/elementary/PesPacket.h"

#include <utility>

namespace Zarvo::StreamParser {

using namespace MediaBase;
using namespace StreamId;

namespace {

// Both formats take the same room: 6 bytes skipped, 10 of format and 4 of date. An entry of this
// size can therefore be read without running short.
constexpr size_t kDescriptorSize = 20;

/// The descriptors add this to their sizes and rates, which keeps start codes out of them.
constexpr int32_t kBias = 0x1234;

EncodeType videoCodecOf(uint16_t code)
{
    switch (code) {
    case 1:
        return EncodeType::Mpeg4;
    case 2:
        return EncodeType::H264Device;
    case 5:
        return EncodeType::Jpeg;
    case 8:
        return EncodeType::H264;
    case 11:
        return EncodeType::Svac;
    case 12:
        return EncodeType::H265;
    default:
        return EncodeType::Unknown;
    }
}

void readVideoFormat(ByteReader& in, ParserFrameInfo& format)
{
    format.encodeType = videoCodecOf(in.be16());
    // A width of 1920 is stored as 1920 + 4660 = 6580, or 0x19B4.
    format.width = in.be16() - kBias;
    format.height = in.be16() - kBias;
    const int32_t numerator = in.be16();
    const int32_t denominator = in.be16();
    // Whole numbers only: 30000 / 1001 gives 29.
    format.frameRate = denominator ? numerator / denominator : kDefaultFrameRate;
}

void readAudioFormat(ByteReader& in, ParserFrameInfo& format)
{
    format.encodeType = EncodeType{in.be16()};
    format.sampleRate = int32_t(in.be32() - kBias);
    format.bitsPerSample = in.be16() - kBias;
    format.channels = in.be16() - kBias;
}

} // namespace

void CZVPSStream::parsePack(ByteView pack)
{
    Bytes payload;
    FrameType type = FrameType::Unknown;
    PackReader packets(pack);
    while (const auto packet = packets.next()) {
        const uint8_t id = packet->streamId;
        if (id == kVideo || id == kAudio) {
            type = id == kVideo ? FrameType::Video : FrameType::Audio;
            // Sound that comes between a map and the next video takes the key mark away again.
            m_keyPending &= id == kVideo;
            readTime(packet->bytes, id == kVideo ? m_video : m_audio);
            append(payload, pesPayload(packet->bytes).data);
        } else if (id == kStreamMap) {
            readMap(packet->bytes);
        } else if (id < kSystemHeader || id > kPrivate2) {
            continue;
        }
        packets.skipPacket();
    }

    ParserFrameInfo frame;
    if (type != FrameType::Unknown)
        frame = type == FrameType::Video ? describeVideoFrame() : describeAudioFrame();
    frame.setFrameAndPayload(copies().adopt(std::move(payload)));
    deliver(frame);
}

void CZVPSStream::readMap(ByteView packet)
{
    for (const StreamMapEntry& entry : parseStreamMap(packet)) {
        if (entry.info.size() < kDescriptorSize || (entry.streamId != kVideo && entry.streamId != kAudio))
            continue;
        Track& track = entry.streamId == kVideo ? m_video : m_audio;
        ByteReader in(entry.info);
        in.skip(6); // "ZVES" and two reserved bytes
        (entry.streamId == kVideo ? readVideoFormat : readAudioFormat)(in, track.format);
        // The date is little-endian, unlike the big-endian fields before it.
        track.dateTime = decodePackedDateTime(in.le32());
    }
    m_keyPending = true;
}

void CZVPSStream::readTime(ByteView packet, Track& track)
{
    const auto pts = halvedPts(packet);
    if (!pts)
        return;
    track.pts = *pts;
    // Audio has no key frame to anchor its date, and a recording's clock need not start at 0.
    if (!std::exchange(m_timeSeen, true))
        m_audio.datedPts = m_audio.pts = *pts;
}

ParserFrameInfo CZVPSStream::describeVideoFrame()
{
    const bool key = std::exchange(m_keyPending, false);
    // Makes the step in nextFrame 0, so a key frame gets the map's date unchanged.
    if (key)
        m_video.datedPts = m_video.pts;
    ParserFrameInfo frame = m_video.nextFrame(FrameType::Video);
    frame.frameSubType = key ? FrameSubType::I : FrameSubType::P;
    frame.deinterlace = kWholeFrame;
    frame.sequence = nextVideoSequence();
    applyKeyFrameProperties(frame);
    return frame;
}

ParserFrameInfo CZVPSStream::describeAudioFrame()
{
    ParserFrameInfo frame = m_audio.nextFrame(FrameType::Audio);
    frame.sequence = nextAudioSequence();
    return frame;
}

ParserFrameInfo CZVPSStream::Track::nextFrame(FrameType type)
{
    // The difference holds across the counter's wrap; a small step back must not pass for one.
    const auto step = int32_t(pts - datedPts);
    // From 0xFFFFFF00 to 0x100 the unsigned difference is 512 ticks, which moves the date on by 11
    // ms. A step back comes out negative and leaves the date as it is.
    if (step >= 0)
        advance(dateTime, int32_t(uint32_t(step) / kHalvedTicksPerMs));
    datedPts = pts;

    ParserFrameInfo frame = format;
    frame.frameType = type;
    frame.timestamp = int32_t(pts / kHalvedTicksPerMs);
    frame.dateTime = dateTime;
    return frame;
}

} // namespace Zarvo::StreamParser
