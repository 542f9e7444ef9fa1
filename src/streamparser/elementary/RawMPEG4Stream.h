#pragma once

#include "mediabase/Mpeg4Headers.h"
#include "streamparser/core/AudioFormat.h"
#include "streamparser/elementary/MPEG4ESParser.h"
#include "streamparser/elementary/RawMpegStream.h"
#include "streamparser/elementary/VopClock.h"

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

    size_t m_audioHeaderSize;
    CMPEG4ESParser m_codec;
    int32_t m_width = 0; ///< Of the last layer header.
    int32_t m_height = 0;
    /// A layer without a fixed rate is timed by the times of its VOPs.
    CVopClock m_vopClock;
};

} // namespace Zarvo::StreamParser
