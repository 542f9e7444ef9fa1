#pragma once

#include "streamparser/containers/AssemblyBuffer.h"
#include "streamparser/core/FormatParser.h"
#include "streamparser/core/FrameHelper.h"
#include "streamparser/core/ParserFrameCopyList.h"
#include "streamparser/elementary/H264ESParser.h"

namespace Zarvo::StreamParser {

/// Parses the Kaer format, which cuts H.264 and A-law frames into packets. A frame comes with the first packet of the
/// next one. One thread at a time.
class CKaerStream final : public IStreamAnalzyer, private CFrameHelper {
public:
    Result parse(CLogicData& window, IFrameCallBack& sink) override;
    StreamType getStreamType() const override { return StreamType::Kaer; }

private:
    struct PacketHeader {
        uint16_t frameNumber = 0;
        uint8_t hundredths = 0; ///< Of the current second.
        bool audio = false;
        size_t payloadOffset = 0;
        size_t packetSize = 0;
    };

    static std::optional<PacketHeader> parsePacketHeader(ByteView bytes);

    void finishFrame(const PacketHeader& first, IFrameCallBack& sink);
    int32_t estimateFrameRate(uint8_t hundredths);

    std::optional<PacketHeader> m_firstPacket; ///< Of the frame under way.
    AssemblyBuffer m_packets;
    AssemblyBuffer m_payload;
    ParserFrameCopyList m_copies;
    CH264ESParser m_codec;

    std::optional<uint8_t> m_lastPictureTime;
    int32_t m_hundredthsCounted = 0;
    int32_t m_picturesCounted = 0;
    int32_t m_frameRate = kDefaultFrameRate;
};

} // namespace Zarvo::StreamParser
