#include "streamparser/vendors/HBStream.h"

#include "mediabase/ByteReader.h"
#include "streamparser/core/DateTime.h"

namespace Zarvo::StreamParser {

void CHBStream::reset()
{
    m_state = State::Running;
    m_copies.clear();
    m_videoWindow.reset();
}

bool CHBStream::parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    frame.streamType = StreamType::HB;
    if (startWord() == kHBUnitWord)
        return parseUnit(window, pos, frame);
    if (!readOldAudioFrame(window, pos, kLongAudioHeaderSize, frame))
        return false;
    frame.sequence = m_counters.nextAudioSequence();
    return true;
}

bool CHBStream::parseUnit(const CLogicData& window, size_t pos, ParserFrameInfo& unit)
{
    constexpr size_t kUnitSize = 1040;

    if (!window.has(pos, kUnitSize + kWordSize))
        return false;
    unit.setFrame(window.span(pos, kUnitSize));
    unit.frameType = FrameType::Video;
    unit.encodeType = EncodeType::Mpeg4;
    unit.deinterlace = kWholeFrame;

    MediaBase::ByteReader in(unit.frameBytes());
    in.skip(kWordSize + 1);
    unit.frameRate = in.u8() >> 3;
    const uint16_t macroblocks = in.le16();
    unit.width = (macroblocks >> 3 & 0x3F) * 16;
    unit.height = (macroblocks >> 9) * 16;
    unit.dateTime = utcDateTime(in.be32());
    unit.timestamp = int32_t(makeTime(unit.dateTime));
    unit.sequence = int32_t(in.le32());
    unit.setPayload(in.rest());

    if (m_lastUnit && (unit.width != m_lastUnit->width || unit.height != m_lastUnit->height ||
                       unit.frameRate != m_lastUnit->frameRate))
        loseTrack();
    m_lastUnit = unit;
    return true;
}

void CHBStream::checkFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    const auto sequence = uint32_t(frame.sequence);
    if (!isNextFrameStart(window.readU32BE(pos + size_t(frame.frameLength)).value_or(0)))
        frame.frameStatus = FrameStatus::NoFrame;
    else if (frame.frameType != FrameType::Video)
        return;
    else if (m_lastSequence && sequence != *m_lastSequence + 1)
        frame.frameStatus = FrameStatus::FramesLost;

    if (frame.frameStatus == FrameStatus::Good)
        m_lastSequence = sequence;
    else
        loseTrack();
}

void CHBStream::loseTrack()
{
    m_lastSequence.reset();
    m_state = State::Broken;
    m_videoWindow.reset();
}

void CHBStream::deliverFrame(ParserFrameInfo& frame)
{
    if (frame.frameStatus == FrameStatus::NoFrame)
        return;
    if (frame.frameType == FrameType::Audio || frame.frameStatus == FrameStatus::FramesLost)
        CStreamParseBase::deliverFrame(frame);
    else if (m_state == State::Broken)
        m_state = State::AwaitingKeyFrame;
    else
        inputVideo(frame.payloadBytes());
}

void CHBStream::inputVideo(ByteView bytes)
{
    m_videoWindow.input(bytes);
    m_video.parse(m_videoWindow, *this);
    if (m_videoWindow.kept() > kMaxStatedLength)
        loseTrack();
}

void CHBStream::onFrame(const ParserFrameInfo& picture)
{
    if (picture.streamType != StreamType::RawMpeg4)
        return;
    if (picture.frameSubType == FrameSubType::I)
        m_state = State::Running;
    if (m_state != State::Running)
        return;

    ParserFrameInfo frame = picture;
    frame.setFrameAndPayload(m_copies.store(picture.frameBytes()));
    frame.streamType = StreamType::HB;
    frame.frameRate = m_lastUnit->frameRate;
    CStreamParseBase::deliverFrame(frame);
}

} // namespace Zarvo::StreamParser
