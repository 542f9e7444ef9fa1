#include "streamparser/core/PictureOrder.h"

#include "mediabase/Pes.h"
#include "streamparser/elementary/ESParser.h"
#include "streamparser/elementary/StartCodes.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

constexpr int kH265BlaFirst = 16;
constexpr int kH265IdrLast = 20;
constexpr int kH265RadlFirst = 6;
constexpr int kH265RaslLast = 9;
constexpr int kH265LastSubLayerType = 14;

/// Bare streams, and AVI, whose chunks follow one another a frame apart in the order decoded.
bool carriesNoTimes(StreamType type)
{
    return type == StreamType::RawH264 || type == StreamType::RawH265 || type == StreamType::RawMpeg2 ||
           type == StreamType::RawMpeg4 || type == StreamType::Avi;
}

/// The most significant part of a picture order count whose least significant bits are `lsb`, following the last
/// picture counted from (ITU-T H.264 8.2.1.1, H.265 8.3.1).
int64_t countMsb(int64_t lsb, int64_t previousLsb, int64_t previousMsb, int log2MaxLsb)
{
    const int64_t maxLsb = int64_t{1} << log2MaxLsb;
    if (lsb < previousLsb && previousLsb - lsb >= maxLsb / 2)
        return previousMsb + maxLsb;
    if (lsb > previousLsb && lsb - previousLsb > maxLsb / 2)
        return previousMsb - maxLsb;
    return previousMsb;
}

} // namespace

std::optional<int64_t> CPictureOrder::time(ParserFrameInfo& frame)
{
    m_awaited.reset();
    if (frame.frameType != FrameType::Video || frame.presentationTime >= 0 || !carriesNoTimes(frame.streamType))
        return std::nullopt;
    // AVI states when each picture is decoded, by its chunk's place; one that is not reordered is shown then.
    if (!timeByOrder(frame) && frame.decodeTime >= 0)
        frame.presentationTime = frame.decodeTime;
    return m_awaited;
}

bool CPictureOrder::timeByOrder(ParserFrameInfo& frame)
{
    const bool h265 = frame.encodeType == EncodeType::H265;
    const bool mpeg2 = frame.encodeType == EncodeType::Mpeg2;
    const bool mpeg4 = frame.encodeType == EncodeType::Mpeg4;
    if (!(h265 || mpeg2 || mpeg4 || isH264(frame.encodeType)) || m_timing == Timing::Untimed)
        return false;
    const std::optional<int64_t> count = pictureOrderCount(frame.payloadBytes(), frame.encodeType);
    if (m_timing == Timing::Unknown) {
        if (!m_haveSps)
            return false;
        m_timing = count && reorderFrames(frame.encodeType) > 0 ? Timing::ByOrder : Timing::Untimed;
        if (m_timing == Timing::Untimed)
            return false;
    }

    int reorder = reorderFrames(frame.encodeType);
    const int64_t frameLength = frameLengthOf(frame);
    const int64_t slot = m_decoded++;
    int64_t shownSlot = slot;
    const int64_t frameUnits = frameLength * m_mpeg4Layer.timeIncrementResolution; // of MPEG-4's time, per 90000
    if (count) {
        if (m_restarts || m_countStep == 0) {
            m_firstSlot = slot;
            // MPEG-2 counts from the group's first picture shown, which may come after the one decoded first.
            m_firstCount = mpeg2 ? 0 : *count;
            // Encoders count frames in twos in H.264 (one for each field), in ones in H.265 and MPEG-2; MPEG-4 counts
            // time in units of its layer's resolution.
            const int64_t vopStep = std::max<int64_t>(frameUnits / kMpegTicksPerSecond, 1);
            m_countStep = m_countStep != 0 ? m_countStep : isH264(frame.encodeType) ? 2 : mpeg4 ? vopStep : 1;
        }
        const int64_t distance = *count - m_firstCount;
        if (mpeg2 && !m_mpeg2LowDelay && !m_mpeg2Reorders && (slot > 0 || distance != 0)) {
            m_mpeg2Reorders = distance != slot - m_firstSlot;
            reorder = reorderFrames(frame.encodeType);
        }
        if (mpeg4 && frameUnits % kMpegTicksPerSecond != 0) {
            // A layer's resolution need not hold a whole number of frames (65535 at 25 fps), so that its VOPs step
            // by one unit more or less: each is shown in the frame nearest to its time.
            shownSlot =
                m_firstSlot +
                std::llround(static_cast<double>(distance) * kMpegTicksPerSecond / static_cast<double>(frameUnits)) +
                reorder;
        } else {
            if (distance % m_countStep != 0)
                m_countStep = std::gcd(m_countStep, distance);
            shownSlot = m_firstSlot + distance / m_countStep + reorder;
        }
    }
    // Where the container states the decode time, frames that it left out may lie between the pictures, up to the one
    // at whose decoding this one is shown.
    // A count that leaps far ahead is not waited for: no decoder holds back so many pictures.
    constexpr int64_t kMostAwaited = 32;
    if (frame.decodeTime >= 0 && shownSlot > slot && shownSlot - slot <= kMostAwaited)
        m_awaited = shownSlot;
    // The first picture of an MPEG-2 sequence that may or may not reorder is timed as though it did, and waits for the
    // next to tell.
    m_reorderingUntold = mpeg2 && !m_mpeg2LowDelay && !m_mpeg2Reorders;
    if (m_reorderingUntold)
        m_awaited = slot + 1;
    frame.decodeTime = frame.decodeTime >= 0 ? frame.decodeTime : slot * frameLength;
    frame.presentationTime = frame.decodeTime + std::max<int64_t>(shownSlot - slot, 0) * frameLength;
    m_latest = Decoded{slot, frame.decodeTime, reorder > 0};
    frame.reorderFrames = std::max(frame.reorderFrames, reorder);
    return true;
}

std::optional<int64_t> CPictureOrder::pictureOrderCount(ByteView picture, EncodeType codec)
{
    if (codec == EncodeType::Mpeg2)
        return mpeg2Count(picture);
    if (codec == EncodeType::Mpeg4)
        return mpeg4Count(picture);
    const bool h265 = codec == EncodeType::H265;
    for (auto start = nextStartCode(picture); start; start = nextStartCode(picture, start->codePosition())) {
        if (h265) {
            const int type = h265NalType(start->code);
            if (type == H265Nal::kSps) {
                if (const auto sps = parseH265Sps(wholeUnit(picture, *start))) {
                    m_h265Sps = *sps;
                    m_haveSps = true;
                }
            } else if (type == H265Nal::kPps) {
                m_h265Pps = parseH265Pps(wholeUnit(picture, *start)).value_or(m_h265Pps);
            } else if (H265Nal::isSlice(type)) {
                const auto order =
                    m_haveSps ? parseH265PictureOrder(openUnit(picture, *start), m_h265Sps, m_h265Pps) : std::nullopt;
                return order ? h265Count(*order) : std::nullopt;
            }
            continue;
        }
        const int type = h264NalType(start->code);
        if (type == H264Nal::kSps) {
            if (const auto sps = parseH264Sps(wholeUnit(picture, *start))) {
                m_h264Sps = *sps;
                m_haveSps = true;
            }
        } else if (H264Nal::isSlice(type)) {
            const auto slice = m_haveSps ? parseH264SliceHeader(openUnit(picture, *start), m_h264Sps) : std::nullopt;
            return slice ? h264Count(*slice) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<int64_t> CPictureOrder::h264Count(const H264SliceHeader& slice)
{
    // Of the other kinds of count, one follows the order decoded and the other is seldom written.
    if (!slice.pictureOrderCountLsb)
        return std::nullopt;
    if (slice.idr)
        m_previousMsb = m_previousLsb = 0;
    const auto lsb = int64_t{*slice.pictureOrderCountLsb};
    const int64_t msb = countMsb(lsb, m_previousLsb, m_previousMsb, m_h264Sps.log2MaxPictureOrderCountLsb);
    if (slice.reference) {
        m_previousMsb = msb;
        m_previousLsb = lsb;
    }
    m_restarts = slice.idr;
    return msb + lsb;
}

std::optional<int64_t> CPictureOrder::h265Count(const HevcPictureOrder& order)
{
    const bool restarts = order.nalType >= kH265BlaFirst && order.nalType <= kH265IdrLast;
    const auto lsb = int64_t{order.pictureOrderCountLsb};
    const int64_t msb =
        restarts || m_countStep == 0 ? 0 : countMsb(lsb, m_previousLsb, m_previousMsb, m_h265Sps.log2MaxPicOrderCntLsb);
    const bool subLayerNonReference = order.nalType <= kH265LastSubLayerType && order.nalType % 2 == 0;
    const bool leading = order.nalType >= kH265RadlFirst && order.nalType <= kH265RaslLast;
    if (order.temporalId == 0 && !subLayerNonReference && !leading) {
        m_previousMsb = msb;
        m_previousLsb = lsb;
    }
    m_restarts = restarts;
    return msb + lsb;
}

std::optional<int64_t> CPictureOrder::mpeg2Count(ByteView picture)
{
    m_restarts = false;
    for (auto start = nextStartCode(picture); start; start = nextStartCode(picture, start->codePosition())) {
        const ByteView body = start->body;
        if (start->code == Mpeg2Code::kSequenceHeader)
            m_haveSps = true;
        else if (start->code == Mpeg2Code::kExtension)
            m_mpeg2LowDelay = parseMpeg2LowDelay(body).value_or(m_mpeg2LowDelay);
        else if (start->code == Mpeg2Code::kGroup)
            m_restarts = true; // the temporal reference counts from the group's first picture shown
        else if (start->code == Mpeg2Code::kPicture)
            return parseMpeg2TemporalReference(body);
    }
    return std::nullopt;
}

std::optional<int64_t> CPictureOrder::mpeg4Count(ByteView picture)
{
    m_restarts = false;
    if (const auto layer = findMpeg4Vol(picture)) {
        m_mpeg4Layer = *layer;
        m_haveSps = layer->timeIncrementResolution > 0;
    }
    const auto time = m_haveSps ? findMpeg4VopTime(picture, m_mpeg4Layer.timeIncrementResolution) : std::nullopt;
    if (!time)
        return std::nullopt;
    // A B VOP counts its seconds from the reference before the latest one.
    if (time->type != Mpeg4VopType::B) {
        m_mpeg4PreviousSeconds = m_mpeg4Seconds;
        m_mpeg4Seconds = time->groupSeconds.value_or(m_mpeg4Seconds) + time->seconds;
    }
    const uint64_t seconds = time->type == Mpeg4VopType::B ? m_mpeg4PreviousSeconds + time->seconds : m_mpeg4Seconds;
    return static_cast<int64_t>(seconds * static_cast<uint64_t>(m_mpeg4Layer.timeIncrementResolution) +
                                time->increment);
}

int CPictureOrder::reorderFrames(EncodeType codec) const
{
    if (codec == EncodeType::Mpeg4)
        return m_mpeg4Layer.reorderFrames;
    // MPEG-2 decoders hold one reference picture back, unless the sequence says that none is reordered, or its
    // pictures, all shown in the order decoded, show that none is.
    if (codec == EncodeType::Mpeg2)
        return m_mpeg2LowDelay || !m_mpeg2Reorders.value_or(true) ? 0 : 1;
    return codec == EncodeType::H265 ? m_h265Sps.reorderPictures : m_h264Sps.reorderFrames;
}

} // namespace Zarvo::StreamParser
