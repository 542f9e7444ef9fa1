/*
 * Walks the start codes of a frame up to its first slice, using the code before each extension to
 * tell whether it is in place. A sequence header stores size and rate in the members, a sequence
 * extension directly behind it scales the rate, and the next picture header or user data copies
 * them to the frame. Frames without a sequence header thus get the values of an earlier one.
 */
#include "streamparser/elementary/MPEG2ESParser.h"

#include "mediabase/BitReader.h"
#include "mediabase/Mpeg2Headers.h"
#include "streamparser/elementary/StartCodes.h"

namespace Zarvo::StreamParser {

using namespace MediaBase;
using namespace MediaBase::Mpeg2Code;

namespace {

constexpr int kNoPicture = -1;
constexpr int kBadAspectRatio = -2;
constexpr int kBadFrameRate = -3;
constexpr int kMisplacedExtension = -4;

int32_t frameRateOf(const Mpeg2SequenceHeader& header)
{
    // Some encoders use the reserved codes for low rates.
    constexpr int kFirstLowRateCode = 9;
    constexpr int32_t kLowRates[] = {15, 5, 10, 12};

    // Codes 9 to 12 select an entry, so 10 gives 5. A lower code makes the difference negative,
    // which as size_t is huge and falls through to the header's own rate.
    const auto index = size_t(header.frameRateCode - kFirstLowRateCode);
    return index < std::size(kLowRates) ? kLowRates[index] : header.frameRate;
}

/// Of the standard's codes 1 to 8, in ticks of 90 kHz; 0 for the others.
int32_t frameDurationOf(const Mpeg2SequenceHeader& header)
{
    // Each is 90000 divided by the rate, rounded: code 3, 25 frames per second, gives 3600, and
    // code 1, 24000/1001, gives 3754 for 3753.75. Code 0 wraps to a huge index and yields 0.
    constexpr int32_t kDurations[] = {3754, 3750, 3600, 3003, 3000, 1800, 1502, 1500};

    const auto index = size_t(header.frameRateCode - 1);
    return index < std::size(kDurations) ? kDurations[index] : 0;
}

void readPictureCoding(BitReader& in, ParserFrameInfo& frame)
{
    constexpr uint32_t kUnusedFCodes = 0xFF;

    // The type is inferred from which motion vector ranges are in use, forward first. FF FF means
    // I, 11 FF means P, and any backward range means B.
    const bool forward = in.bits(8) != kUnusedFCodes;
    const bool backward = in.bits(8) != kUnusedFCodes;
    if (backward)
        frame.frameSubType = FrameSubType::B;
    else
        frame.frameSubType = forward ? FrameSubType::P : FrameSubType::I;
    in.skip(2); // intra_dc_precision
    frame.esParserValue = int32_t(in.bits(2));
}

int readExtension(ByteView body, uint8_t previousCode, ParserFrameInfo& frame)
{
    constexpr uint32_t kSequenceExtension = 1;
    constexpr uint32_t kPictureCodingExtension = 8;

    BitReader in(body);
    const uint32_t id = in.bits(4);
    if ((id == kSequenceExtension && previousCode != kSequenceHeader) ||
        (id == kPictureCodingExtension && previousCode != kPicture))
        return kMisplacedExtension;
    if (id == kPictureCodingExtension)
        readPictureCoding(in, frame);
    return 0;
}

} // namespace

int CMPEG2ESParser::fill(ByteView data, ParserFrameInfo& frame)
{
    // Neither a sequence header nor a picture, so a sequence or picture coding extension at the
    // very start counts as misplaced.
    uint8_t previousCode = kSequenceEnd;
    for (auto start = nextStartCode(data); start; start = nextStartCode(data, start->codePosition())) {
        int result = 0;
        if (start->code == kSequenceHeader) {
            result = readSequenceHeader(start->body);
        } else if (start->code == kExtension) {
            result = readExtension(start->body, previousCode, frame);
            // Once this extension is handled, previousCode is kExtension, so the rate is scaled at
            // most once per sequence header.
            if (result == 0 && previousCode == kSequenceHeader)
                readRateExtension(start->body);
        } else if (start->code == kPicture || start->code == kUserData) {
            // Copied here and not at the sequence header, because an extension in between may
            // still change the rate.
            frame.width = m_width;
            frame.height = m_height;
            frame.frameRate = m_frameRate;
            frame.frameDuration = m_frameDuration;
        }
        if (result != 0 || isSlice(start->code))
            return result;
        previousCode = start->code;
    }
    return kNoPicture;
}

int CMPEG2ESParser::readSequenceHeader(ByteView body)
{
    const Mpeg2SequenceHeader header = parseMpeg2SequenceHeader(body);
    // All checks come before the first assignment, so a rejected header leaves the previous size
    // and rate intact.
    if (header.width == 0 || header.height == 0)
        return kNoPicture;
    if (header.aspectRatioCode == 0)
        return kBadAspectRatio;
    if (frameRateOf(header) == 0)
        return kBadFrameRate;
    m_width = header.width;
    m_height = header.height;
    m_frameRate = frameRateOf(header);
    m_frameDuration = frameDurationOf(header);
    return 0;
}

void CMPEG2ESParser::readRateExtension(ByteView body)
{
    const auto extension = parseMpeg2SequenceExtension(body);
    if (!extension)
        return;
    const int32_t times = extension->frameRateExtensionN + 1;
    const int32_t parts = extension->frameRateExtensionD + 1;
    // Half the divisor is added to round to nearest. With a rate of 25, times 1 and parts 2 this
    // gives 26 / 2 = 13, while the duration goes the other way, from 3600 to 7200.
    m_frameRate = (m_frameRate * times + parts / 2) / parts;
    m_frameDuration = m_frameDuration * parts / times;
}

FrameSubType CMPEG2ESParser::frameType(ByteView data) const
{
    // Stopping at a slice as well keeps data that begins inside a picture from taking the type of
    // the next picture. Reading the picture header itself also works for MPEG-1, which has no
    // coding extension.
    const auto start = findCode(data, [](uint8_t code) { return code == kPicture || isSlice(code); });
    return subTypeOf(start && start->code == kPicture ? parseMpeg2PictureKind(start->body) : PictureKind::Unknown);
}

bool CMPEG2ESParser::hasPicture(ByteView data) const
{
    // Sequence and group headers and even a sequence end count, so true does not promise that a
    // picture header is there.
    const auto marksPicture = [](uint8_t code) {
        return code == kPicture || code == kFirstSlice || code == kSequenceHeader || code == kSequenceEnd ||
               code == kGroup;
    };
    return findCode(data, marksPicture).has_value();
}

} // namespace Zarvo::StreamParser
