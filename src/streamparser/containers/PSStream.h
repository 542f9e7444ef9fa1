#pragma once

#include "streamparser/containers/MpegSystems.h"
#include "streamparser/containers/PSVideoAssembler.h"
#include "streamparser/containers/PackStream.h"
#include "streamparser/core/PresentationRate.h"

#include <map>

namespace Zarvo::StreamParser {

/// Parses an MPEG-2 program stream: each audio packet is a frame, and video packets are joined into pictures. A picture
/// carries the times of the packet that began it. One thread at a time.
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
    /// False if there was none.
    bool deliverPicture(std::optional<ParserFrameInfo> picture);

    std::map<uint8_t, uint8_t> m_streamTypes; ///< By stream id.
    bool m_mapSeen = false;
    EncodeType m_audioCodec = kUndescribedAudio;
    EncodeType m_videoCodec = EncodeType::Unknown;

    struct Times {
        int64_t presentation = -1;
        int64_t decode = -1;
    };
    Times m_pictureTimes; ///< Of the picture under assembly.
    CPresentationRate m_videoRate;
    CPSVideoAssembler m_assembler{copies()};
};

} // namespace Zarvo::StreamParser
