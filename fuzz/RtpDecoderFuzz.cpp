// An input is an encode type, a byte of options, and packets behind 16-bit lengths. The frames that come out go through
// an encoder, as in a relay.

#include "ParserFuzzing.h"

#include "mediabase/ByteReader.h"

using namespace Zarvo;
using namespace Zarvo::StreamSvr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using enum PacketType;
    MediaBase::ByteReader in({data, size});
    RtpDecodeParam param{.encodeType = EncodeType{in.u8() % 18}, .payloadType = 96};
    const uint8_t options = in.u8();
    param.dropFramesWithLoss = options & 1;

    const auto decoder = quietParser(Rtp, std::array{PrivateFrame, RawFrame, Rtp, PrivateFrame}[options >> 1 & 3]);
    decoder->SetParam(param);
    const auto encoder = quietParser(FrameAuto, std::array{Rtp, Ts, Ps, TsOverRtp}[options >> 3 & 3]);
    RtpSenderState sender;
    sender.encodeType = param.encodeType;
    if (options & 0x20)
        sender.extension.emplace();
    encoder->SetParam(sender);
    encoder->SetParam(TsOutputParam{param.encodeType, param.encodeType});
    encoder->SetParam(InterleaveParam{.enabled = true, .wholeFrame = (options & 0x40) != 0});

    while (!in.atEnd()) {
        const size_t length = in.be16();
        feed(*decoder, CMediaFrame::copyOf(in.bytes(std::min(length, in.remaining()))),
             [&](const CMediaFrame& frame) { feed(*encoder, frame, [](const CMediaFrame&) {}); });
    }
    return 0;
}
