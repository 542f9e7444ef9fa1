/*
 * Chooses the parser for a codec, fills frame records with what it finds in a picture, and guesses
 * a codec from start codes. describeVideo covers what the picture itself tells;
 * describeNextPicture adds what depends on the stream, so it uses up a sequence number and should
 * run once per picture.
 */
#include "streamparser/elementary/ESParser.h"

#include "mediabase/Mpeg2Headers.h"
#include "mediabase/Mpeg4Headers.h"
#include "streamparser/elementary/FLV1ESParser.h"
#include "streamparser/elementary/H264ESParser.h"
#include "streamparser/elementary/H265ESParser.h"
#include "streamparser/elementary/MPEG2ESParser.h"
#include "streamparser/elementary/MPEG4ESParser.h"
#include "streamparser/elementary/StartCodes.h"
#include "streamparser/elementary/SvacESParser.h"

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

EncodeType codecOf(uint8_t code)
{
    if (code == Mpeg4Code::kSequence || code == Mpeg4Code::kVop)
        return EncodeType::Mpeg4;
    if (code == Mpeg2Code::kSequenceHeader || code == Mpeg2Code::kExtension || code == Mpeg2Code::kGroup)
        return EncodeType::Mpeg2;
    // H.264 is asked before H.265 because some codes fit both: 0x41 is a slice in H.264 and type
    // 32 in H.265, and counts as H.264. 0x40 has type 0 in H.264, so it reaches the last line as
    // an H.265 parameter set.
    if (h264NalType(code) == H264Nal::kSlice || h264NalType(code) == H264Nal::kSps)
        return EncodeType::H264;
    return H265Nal::isParameterSet(h265NalType(code)) ? EncodeType::H265 : EncodeType::Unknown;
}

} // namespace

std::unique_ptr<CESParser> createESParser(EncodeType type)
{
    switch (type) {
    case EncodeType::Mpeg4:
        return std::make_unique<CMPEG4ESParser>();
    case EncodeType::H264:
    case EncodeType::H264Device:
        return std::make_unique<CH264ESParser>();
    case EncodeType::H265:
        return std::make_unique<CH265ESParser>();
    case EncodeType::Mpeg2:
        return std::make_unique<CMPEG2ESParser>();
    case EncodeType::Svac:
        return std::make_unique<CSvacESParser>();
    case EncodeType::SorensonH263:
        return std::make_unique<CFLV1ESParser>();
    default:
        return nullptr;
    }
}

void describeVideo(CESParser& codec, ByteView picture, ParserFrameInfo& frame)
{
    // The result is not looked at: with incomplete headers the record still gets its subtype and
    // encode type.
    codec.fill(picture, frame);
    frame.frameSubType = codec.frameType(picture);
    frame.encodeType = codec.encodeType();
}

void describeNextPicture(CESParser& codec, CFrameHelper& stream, ParserFrameInfo& frame)
{
    describeVideo(codec, frame.payloadBytes(), frame);
    frame.frameType = FrameType::Video;
    frame.deinterlace = kWholeFrame;
    frame.sequence = stream.nextVideoSequence();
    // Comes last, when the record already holds the subtype and the properties that the codec
    // found.
    stream.applyKeyFrameProperties(frame);
}

EncodeType guessCodec(ByteView data)
{
    // Codes that settle nothing are passed over: an H.264 PPS, 0x68, leaves the question open
    // until an SPS such as 0x67 follows.
    const auto start = findCode(data, [](uint8_t code) { return codecOf(code) != EncodeType::Unknown; });
    return start ? codecOf(start->code) : EncodeType::Unknown;
}

} // namespace Zarvo::StreamParser
