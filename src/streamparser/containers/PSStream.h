#pragma once

#include "streamparser/containers/MpegSystems.h"
#include "streamparser/containers/PSVideoAssembler.h"
#include "streamparser/containers/PackStream.h"

#include <map>

namespace Zarvo::StreamParser {

/// Parses an MPEG-2 program stream: each audio packet is a frame, and video packets are joined into pictures. A picture
/// carries the time of the packet that ended it, which is the next picture's. One thread at a time.
class CPSStream final : public CPackStream {
public:
    CPSStream();

    StreamType getStreamType() const override { return StreamType::Ps; }
    Result flush(CLogicData& window, IFrameCallBack& sink) override;

private:
    enum class Content { Nothing, Skipped, Map, Audio, Video };

    void parsePack(ByteView pack) override;

    /// Also takes note of the stream's codec.
    Content classify(uint8_t streamId);

    void readMap(ByteView packet);
    void readAudio(ByteView packet);
    bool readVideo(ByteView packet);
    void deliverPicture(std::optional<ParserFrameInfo> picture);

    std::map<uint8_t, uint8_t> m_streamTypes; ///< By stream id.
    bool m_mapSeen = false;
    EncodeType m_audioCodec = kUndescribedAudio;
    EncodeType m_videoCodec = EncodeType::Unknown;

    uint32_t m_videoPts = 0;
    int32_t m_frameRate = 0; ///< By the last step of m_videoPts.
    CPSVideoAssembler m_assembler{copies()};
};

} // namespace Zarvo::StreamParser
