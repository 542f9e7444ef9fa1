// Drives the stream parser's flat API. An input is three bytes of settings, then the stream:
//   the stream type (0 detects it), the size of the pieces (0 for one piece), and the RTP codecs (video in the low four
//   bits, audio in the high four).

#include "mediabase/ByteReader.h"
#include "mediabase/Checksums.h"
#include "streamparser/StreamParser.h"

using namespace Zarvo;
using namespace Zarvo::StreamParser;

namespace {

void configure(int parser, uint8_t codecs)
{
    constexpr std::string_view kKey = "0123456789abcdef";
    constexpr int kFirstAudioCode = 13;

    StreamParser_SetDecryptKey(parser, int(KeyType::Aes), kKey.data(), kKey.size());
    const ParserRtpParam rtp{.encodeType = codecs & 0x0F,
                             .payloadType = 96,
                             .audioSampleRate = 8000,
                             .audioChannels = 1,
                             .discardFlag = codecs & 1,
                             .audioPayloadType = 97,
                             .audioEncodeType = kFirstAudioCode + (codecs >> 4)};
    StreamParser_SetRtpParam(parser, 0, &rtp, sizeof rtp);
}

/// Reads every byte that the record points to, so that the sanitizer checks each pointer and length.
void touch(const ParserFrameInfo& frame)
{
    [[maybe_unused]] static volatile uint8_t sum;
    const auto read = [](const uint8_t* data, int length) {
        if (length < 0)
            __builtin_trap();
        sum = data ? MediaBase::sum8({data, size_t(length)}) : 0;
    };
    read(frame.payload, frame.payloadLength);
    read(frame.frameData, frame.frameLength);
    read(frame.codecData, frame.codecDataLength);
    read(frame.ext9CData, frame.ext9CLength);
    read(frame.extB0Data, frame.extB0Length);
    read(frame.extB1Text, frame.extB1Length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kBytesForDetection = 4096;

    MediaBase::ByteReader in({data, size});
    const uint8_t type = in.u8();
    const size_t pieceSize = in.u8();
    const int parser = type ? StreamParser_CreateWithType(type, 0) : StreamParser_Create(0);
    configure(parser, in.u8());

    Bytes stream = copyOf(in.rest());
    if (!type && stream.size() < kBytesForDetection)
        stream.resize(kBytesForDetection, 0xEE);

    for (MediaBase::ByteReader pieces(stream); !pieces.atEnd();) {
        const ByteView piece = pieces.bytes(std::min(pieceSize ? pieceSize : stream.size(), pieces.remaining()));
        StreamParser_InputData(parser, piece.data(), int(piece.size()));
        for (ParserFrameInfo frame; StreamParser_GetFrame(parser, &frame) == kOk;)
            touch(frame);
    }
    StreamParser_Destroy(parser);
    return 0;
}
