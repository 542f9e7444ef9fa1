#pragma once

#include "streamparser/containers/PackStream.h"

namespace Zarvo::StreamParser {

/// Parses the devices' own program stream: one frame in each pack, described by private descriptors in the map that
/// precedes every key frame. One thread at a time.
class CZVPSStream final : public CPackStream {
public:
    CZVPSStream() : CPackStream({.headerSize = kWordSize}) {}

    StreamType getStreamType() const override { return StreamType::ZVPS; }

private:
    struct Track {
        ParserFrameInfo format;  ///< From the descriptor.
        ParserDateTime dateTime; ///< That of the descriptor, moved on by every frame since.
        uint32_t pts = 0;        ///< In 45 kHz ticks, so that it fits.
        uint32_t datedPts = 0;   ///< The time stamp that dateTime belongs to.

        ParserFrameInfo nextFrame(FrameType type);
    };

    void parsePack(ByteView pack) override;
    void readMap(ByteView packet);
    void readTime(ByteView packet, Track& track);
    ParserFrameInfo describeVideoFrame();
    ParserFrameInfo describeAudioFrame();

    Track m_video{.format = {.frameRate = kDefaultFrameRate}};
    Track m_audio;
    bool m_keyPending = false;
    bool m_timeSeen = false;
};

} // namespace Zarvo::StreamParser
