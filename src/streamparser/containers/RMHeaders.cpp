#include "streamparser/containers/RMHeaders.h"

#include "mediabase/ByteReader.h"
#include "streamparser/core/Words.h"

namespace Zarvo::StreamParser {

using MediaBase::ByteReader;

namespace {

EncodeType videoCodecOf(uint32_t id)
{
    switch (id) {
    case fourCc("RV10"):
    case fourCc("RV13"):
        return EncodeType::RealVideo1;
    case fourCc("RV20"):
    case fourCc("RVTR"):
        return EncodeType::RealVideo2;
    case fourCc("RV30"):
    case fourCc("RVT2"):
        return EncodeType::RealVideo3;
    case fourCc("RV40"):
        return EncodeType::RealVideo4;
    default:
        return EncodeType::Unknown;
    }
}

EncodeType audioCodecOf(std::string_view id)
{
    if (id == "raac" || id == "racp")
        return EncodeType::Aac;
    return id == "dnet" ? EncodeType::Ac3 : EncodeType::Unknown;
}

void readVideoHeader(ByteReader in, ParserFrameInfo& format)
{
    in.skip(8); // size, "VIDO"
    format.encodeType = videoCodecOf(in.be32());
    format.width = in.be16();
    format.height = in.be16();
    in.skip(6); // bit count, padding
    format.frameRate = in.be16();
}

void readAudioHeader(ByteReader in, ParserFrameInfo& format, Bytes& codecData)
{
    if (in.be32() != fourCc(".ra\xFD"))
        return;
    const uint16_t version = in.be16();
    if (version == 3)
        format = {.sampleRate = 8000, .bitsPerSample = 16, .channels = 1};
    if (version != 4 && version != 5)
        return;

    in.skip(version == 4 ? 42 : 48); // sizes, flavour and interleaving
    format.sampleRate = in.be16();
    in.skip(2); // the rate's fraction
    format.bitsPerSample = in.be16();
    format.channels = in.be16();

    const auto nextId = [&] { return in.text(version == 4 ? in.u8() : kWordSize); };
    nextId(); // the interleaver's
    format.encodeType = audioCodecOf(nextId());
    in.skip(version == 4 ? 3 : 4); // flags
    codecData = copyOf(in.bytes(in.be32()));
}

} // namespace

void RealMediaFormats::readMediaProperties(ByteView content)
{
    ByteReader in(content);
    in.skip(2 + 7 * 4); // stream number, rates, packet sizes and times
    in.skip(in.u8());   // stream name
    const std::string_view mimeType = in.text(in.u8());
    const size_t size = in.be32();
    const ByteReader header = in.sub(std::min(size, in.remaining()));

    if (mimeType == "video/x-pn-realvideo")
        readVideoHeader(header, video);
    else if (mimeType == "audio/x-pn-realaudio")
        readAudioHeader(header, audio, audioCodecData);
}

} // namespace Zarvo::StreamParser
