#pragma once

#include "streamparser/containers/PackStream.h"
#include "streamparser/elementary/RawMPEG2Stream.h"

namespace Zarvo::StreamParser {

/// Parses a DVD video object: packs of 2048 bytes with one packet of MPEG-2 video or MPEG audio each.
/// One thread at a time.
class CVOBStream final : public CPackStream, private IFrameCallBack {
public:
    CVOBStream();

    StreamType getStreamType() const override { return StreamType::Vob; }

    /// Drops the delivered pictures and the unfinished one.
    void reset();

private:
    void parsePack(ByteView pack) override;
    void readAudio(ByteView pack, ByteView packet);
    void readVideo(ByteView packet);

    /// Takes the pictures of m_video.
    void onFrame(const ParserFrameInfo& picture) override;

    uint32_t m_videoPts = 0;
    CLogicData m_videoWindow;
    CRawMPEG2Stream m_video;
};

} // namespace Zarvo::StreamParser
