#include "streamsvr/transport/FramePacketiser.h"

#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {

bool preparePacketiser(TRefPtr<CStreamParser>& parser, const RtpSenderState& sender, int channel)
{
    if (!parser && !createStreamParser(parser, PacketType::FrameAuto, PacketType::Rtp)) {
        STREAMSVR_LOG_STATIC(Error, "transformat ZV create streamparser failed!\n");
        return false;
    }
    parser->SetParam(sender);
    parser->SetParam(InterleaveParam{.enabled = true, .channel = static_cast<uint8_t>(channel), .wholeFrame = true});
    return true;
}

CMediaFrame packetiseFrame(CStreamParser& parser, const CMediaFrame& frame)
{
    CMediaFrame packets;
    if (const ParserResult result = parser.InputFrame(frame); result == ParserResult::Ready) {
        packets = parser.OutputFrame();
    } else {
        STREAMSVR_LOG_STATIC(Error, "MediaFrame Input fail, ret:%d, frame_type() = %c \n", static_cast<int>(result),
                             frame.frame_type());
    }
    if (packets.valid())
        packets.copyAttributes(frame);
    else
        parser.Reset();
    return packets;
}

} // namespace Zarvo::StreamSvr
