#include "zvplay/source/Splitter.h"

#include "mediabase/Zvav.h"

namespace Zarvo::Play {

using namespace StreamParser;

namespace {

/// A longer step is a gap in the recording, which nobody wants to sit through.
constexpr Milliseconds kLongestStep{5000};

/// B pictures step back by less than this.
constexpr Milliseconds kLongestReordering{500};

Milliseconds frameInterval(const ParserFrameInfo& picture)
{
    return Milliseconds(1000 / (picture.frameRate > 0 ? picture.frameRate : kDefaultFrameRate));
}

bool isZvav(StreamType type)
{
    return type == StreamType::ZVAV || type == StreamType::ZVAVLayered;
}

bool isDependent(FrameSubType type)
{
    return type == FrameSubType::P || type == FrameSubType::PVariant1 || type == FrameSubType::B;
}

} // namespace

std::vector<Frame> Splitter::split(ByteView data)
{
    if (!m_parser) {
        // Detection wants 4 KiB, which is more than a small key frame and half a second of talk.
        const bool isZvav = MediaBase::parseZVAVHeader(data) && MediaBase::hasValidZVAVChecksum(data);
        m_parser = std::make_unique<CStreamAnalyzer>(isZvav ? StreamType::ZVAV : StreamType::Unknown);
    }
    m_parser->inputData(data);
    return framesOfTheRecords();
}

std::vector<Frame> Splitter::end()
{
    if (!m_parser)
        return {};
    m_parser->inputEnd();
    std::vector<Frame> frames = framesOfTheRecords();
    // The sound that waited for pictures which never came goes with the last frame.
    if (!frames.empty()) {
        const Bytes rest = m_repacker.rest();
        frames.back().whole.insert(frames.back().whole.end(), rest.begin(), rest.end());
    }
    return frames;
}

std::vector<Frame> Splitter::framesOfTheRecords()
{
    std::vector<Frame> frames;
    for (ParserFrameInfo record; m_parser->getFrame(record) == kOk;) {
        if (record.usable() && record.frameType != FrameType::Unknown && record.payloadLength > 0)
            frames.push_back(frameOf(record));
    }
    return frames;
}

Frame Splitter::frameOf(const ParserFrameInfo& record)
{
    Frame frame{.format = {record.frameType, record.encodeType},
                .whole = wholeOf(record),
                .payload = copyOf(record.payloadBytes()),
                .encrypted = record.encryptMethod == EncryptMethod::Aes,
                .timed = record.frameType == FrameType::Video,
                .date = record.dateTime};
    if (frame.isPicture()) {
        frame.dependent = isDependent(record.frameSubType);
        advanceTo(record);
    } else if (frame.isSound()) {
        frame.format.sampleRate = record.sampleRate;
        frame.format.channels = record.channels;
        frame.format.bitsPerSample = record.bitsPerSample;
        if (record.codecData)
            frame.format.codecData = copyOf({record.codecData, size_t(record.codecDataLength)});
    }
    frame.time = m_time;
    frame.timeOrigin = m_origin.value_or(Milliseconds(0));
    return frame;
}

Bytes Splitter::wholeOf(const ParserFrameInfo& record)
{
    if (isZvav(record.streamType))
        return copyOf(record.frameLength > 0 ? record.frameBytes() : record.payloadBytes());
    return m_repacker.repack(record);
}

void Splitter::advanceTo(const ParserFrameInfo& picture)
{
    const int32_t stamp = countsMilliseconds(picture.streamType) ? picture.timestamp : 0;
    if (!m_origin) {
        m_origin = Milliseconds(stamp);
        m_latestStamp = stamp;
        return;
    }

    // Sixteen bits are all that ZVAV has, and enough for any step that we believe.
    const Milliseconds step{int16_t(uint32_t(stamp) - uint32_t(m_latestStamp))};
    const Milliseconds interval = frameInterval(picture);
    if (step.count() < 0 && -step < kLongestReordering) {
        m_reordered = true;
    } else if (step.count() == 0) {
        // Pictures that share a packet share its stamp, and the next step spans them all.
        m_latestTime += interval;
    } else {
        const bool believed = step.count() > 0 && step <= kLongestStep;
        m_stampTime = m_latestTime = believed ? std::max(m_stampTime + step, m_latestTime) : m_latestTime + interval;
        m_latestStamp = stamp;
    }
    // The decoder puts reordered pictures right, so they are fed to it at an even pace.
    m_time =
        m_reordered ? std::clamp(m_time + interval, m_latestTime - kLongestReordering, m_latestTime) : m_latestTime;
}

} // namespace Zarvo::Play
