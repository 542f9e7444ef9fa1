#pragma once

#include "mediabase/Mpeg4Headers.h"
#include "streamparser/core/AudioFormat.h"
#include "streamparser/elementary/MPEG4ESParser.h"
#include "streamparser/elementary/RawMpegStream.h"

#include <deque>

namespace Zarvo::StreamParser {

/// Parses a bare MPEG-4 Visual stream and the audio frames that devices put between its pictures.
/// One thread at a time.
class CRawMPEG4Stream : public CRawMpegStream {
public:
    explicit CRawMPEG4Stream(size_t audioHeaderSize = kShortAudioHeaderSize) : m_audioHeaderSize(audioHeaderSize) {}

    StreamType getStreamType() const override { return StreamType::RawMpeg4; }

private:
    bool isFrameStart(uint32_t word) override;
    bool parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;
    void checkFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;

    bool parseAudio(const CLogicData& window, size_t pos, ParserFrameInfo& frame);
    bool parseVideo(const CLogicData& window, size_t pos, ParserFrameInfo& frame);

    /// A layer without a fixed rate is timed by the times of its VOPs; `following` is what the window holds behind
    /// the frame.
    void timeByVops(ByteView following, ParserFrameInfo& frame);
    /// Of a picture at `rate`, which the shortest step between VOPs rounds to, where the steps fall one unit to either
    /// side of it.
    std::optional<int32_t> wholeRateDuration(int32_t rate) const;
    /// In ticks of 90 kHz.
    int64_t vopTicks(const MediaBase::Mpeg4VopTime& time) const;

    size_t m_audioHeaderSize;
    CMPEG4ESParser m_codec;
    int32_t m_width = 0; ///< Of the last layer header.
    int32_t m_height = 0;
    int32_t m_timeResolution = 0;
    bool m_fixedRate = false;
    uint64_t m_seconds = 0;         ///< That the latest I or P picture's time has passed.
    uint64_t m_previousSeconds = 0; ///< The same, of the reference before it.
    std::deque<int64_t> m_vopTimes; ///< Of the latest pictures.
    int32_t m_vopDuration = 0;      ///< In ticks of 90 kHz; 0 until two pictures are known.
};

} // namespace Zarvo::StreamParser
