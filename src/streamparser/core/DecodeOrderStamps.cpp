/*
 * Rewrites the times of MPEG-2 pictures once their stamps prove to run in decode order. retime
 * counts the pictures of a group and keeps the first timed one as an anchor, against which
 * showsDecodeOrder tests the later ones. Count and anchor restart at each group header, but the
 * proof, once found, holds for the object's life. Records must arrive in decode order, because the
 * count serves as a picture's decode place.
 */
#include "streamparser/core/DecodeOrderStamps.h"

#include "mediabase/Mpeg2Headers.h"
#include "streamparser/elementary/StartCodes.h"

#include <cstdlib>

namespace Zarvo::StreamParser {

void CDecodeOrderStamps::retime(ParserFrameInfo& frame)
{
    using namespace MediaBase::Mpeg2Code;
    if (frame.frameType != FrameType::Video || frame.encodeType != EncodeType::Mpeg2)
        return;
    const ByteView data = frame.payloadBytes();
    const auto start = findCode(data, [](uint8_t code) { return code == kGroup || code == kPicture; });
    if (start && start->code == kGroup) {
        m_firstTimed.reset();
        m_groupPictures = 0;
    }
    const auto header = findCode(data, [](uint8_t code) { return code == kPicture; });
    if (!header)
        return;
    const uint32_t place = MediaBase::parseMpeg2TemporalReference(header->body);
    // Counted before the time check, so that an untimed picture still takes up its place.
    const uint32_t decoded = m_groupPictures++;
    if (frame.presentationTime < 0 || frame.frameDuration <= 0)
        return;
    m_stampedInDecodeOrder = m_stampedInDecodeOrder || showsDecodeOrder(frame, place, decoded);
    if (!m_firstTimed)
        m_firstTimed = FirstTimed{place, decoded, frame.presentationTime};
    if (!m_stampedInDecodeOrder)
        return;
    // With 3600 ticks a frame, an anchor decoded first at 90000 and a picture decoded second with
    // reference 0 and stamp 93600, the group starts at 90000. The picture is then decoded and
    // shown at 90000, and its timestamp drops by 40 ms.
    const int64_t groupStart = m_firstTimed->presentationTime - int64_t{m_firstTimed->decoded} * frame.frameDuration;
    const int64_t decodeTime = groupStart + (int64_t{decoded} - 1) * frame.frameDuration;
    frame.decodeTime = decodeTime >= 0 ? decodeTime : -1;
    const int64_t presentationTime = groupStart + int64_t{place} * frame.frameDuration;
    constexpr int64_t kTicksPerMs = 90;
    frame.timestamp += static_cast<int32_t>((presentationTime - frame.presentationTime) / kTicksPerMs);
    frame.presentationTime = presentationTime;
}

bool CDecodeOrderStamps::showsDecodeOrder(const ParserFrameInfo& picture, uint32_t place, uint32_t decoded) const
{
    if (!m_firstTimed)
        return false;
    const int64_t steps = int64_t{decoded} - int64_t{m_firstTimed->decoded};
    const int64_t places = int64_t{place} - int64_t{m_firstTimed->place};
    const int64_t elapsed = picture.presentationTime - m_firstTimed->presentationTime;
    // Where both distances agree, either order gives the same time and proves nothing. Half a
    // frame of tolerance absorbs rounded stamps.
    return places != steps && std::abs(elapsed - steps * picture.frameDuration) < picture.frameDuration / 2;
}

} // namespace Zarvo::StreamParser
