#include "streamparser/vendors/ZVPTStream.h"

#include "mediabase/Mpeg4Headers.h"
#include "mediabase/NalUnits.h"
#include "streamparser/elementary/MPEG4ESParser.h"

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

void describeKeyFrame(ByteView picture, ParserFrameInfo& frame)
{
    constexpr size_t kRateOffset = 5;

    // The format's usual size stands in for a layer header that cannot be read.
    frame.width = 352;
    frame.height = 288;
    // A rate in the layer header beats the one in user data, whichever comes first. User data
    // counts while no layer has given a rate, and a later layer overwrites it. If the layer states
    // 0, the user data's rate stays.
    bool layerHasRate = false;
    for (auto start = nextStartCode(picture); start && start->code != Mpeg4Code::kVop;
         start = nextStartCode(picture, start->codePosition())) {
        if (start->code == Mpeg4Code::kUserData && !layerHasRate && start->body.size() > kRateOffset) {
            frame.frameRate = userDataRate(start->body[kRateOffset]);
        } else if (start->code == Mpeg4Code::kGroupOfVop) {
            readGroupOfVopTime(start->body, frame);
        } else if (start->code >= Mpeg4Code::kFirstLayer && start->code <= Mpeg4Code::kLastLayer) {
            const auto layer = findMpeg4Vol(picture.subspan(start->position));
            // An unreadable layer is skipped and the default 352x288 stays.
            if (!layer)
                continue;
            frame.width = layer->width;
            frame.height = layer->height;
            layerHasRate = layer->frameRate != 0;
            if (layerHasRate)
                frame.frameRate = layer->frameRate;
        }
    }
}

} // namespace

bool CZVPTStream::parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    if (startWord() == kZVPTWord)
        return parseVideo(window, pos, frame);
    if (!readOldAudioFrame(window, pos, kShortAudioHeaderSize, frame))
        return false;
    // Replaces whatever stream type the shared reader has set.
    frame.streamType = StreamType::Mpeg4Audio;
    frame.sequence = nextAudioSequence();
    return true;
}

bool CZVPTStream::parseVideo(const CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    constexpr size_t kHeaderSize = 8;

    frame.streamType = StreamType::ZVPT;
    const auto length = window.readU32LE(pos + kWordSize);
    // An empty optional compares less than any number, so a length not yet there passes this test
    // and is caught by the next one.
    if (length > kMaxStatedLength) {
        frame.frameStatus = FrameStatus::NoFrame;
        return true;
    }
    if (!length || !window.has(pos, kHeaderSize + *length))
        return false;

    // The stated length leaves out the start word and the length field: 1000 makes a frame of 1008
    // bytes.
    frame.setFrame(window.span(pos, kHeaderSize + *length));
    frame.setPayload(frame.frameBytes().subspan(kHeaderSize));
    frame.frameType = FrameType::Video;
    frame.encodeType = EncodeType::Mpeg4;
    frame.deinterlace = kWholeFrame;
    frame.sequence = nextVideoSequence();
    // Any result other than I, including a picture whose type cannot be found, takes the P branch.
    if (findMpeg4VopType(frame.payloadBytes()) == Mpeg4VopType::I)
        describeKeyFrame(frame.payloadBytes(), frame);
    else
        frame.frameSubType = FrameSubType::P;
    applyKeyFrameProperties(frame);
    return true;
}

} // namespace Zarvo::StreamParser
