/*
 * Splits a bare stream into video frames and old-style audio frames, chosen by the word a frame
 * starts with. For video, the codec reads the layer header, then the headers before the first VOP
 * may replace the rate and set the time, and the VOP clock runs on the result. The last known size
 * is kept in members for frames that have no layer header.
 */
#include "streamparser/elementary/RawMPEG4Stream.h"

#include "mediabase/Mpeg4Headers.h"
#include "mediabase/NalUnits.h"
#include "mediabase/Pes.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace Zarvo::StreamParser {

using namespace MediaBase;
using namespace MediaBase::Mpeg4Code;

namespace {

/// Devices state their rate in the user data. Encoders write their name there, which states nothing.
void readUserDataRate(ByteView userData, ParserFrameInfo& frame)
{
    constexpr size_t kRateOffset = 6;

    // The zero bytes of the next start code may end it.
    while (!userData.empty() && userData.back() == 0)
        userData = userData.first(userData.size() - 1);
    // The zeros have to be gone by now, or a name followed by one would not pass as text. Data
    // such as 01 02 03 04 05 06 19 is not text, and its seventh byte states a rate of 25.
    const bool isText = std::ranges::all_of(userData, [](uint8_t byte) { return byte >= ' ' && byte < 0x7F; });
    if (userData.size() > kRateOffset && !isText)
        frame.frameRate = userDataRate(userData[kRateOffset]);
}

void readRateAndTime(ByteView data, ParserFrameInfo& frame)
{
    bool rateIsFinal = false;
    // Only the headers in front of the first VOP are read.
    for (auto start = nextStartCode(data); start && start->code != kVop;
         start = nextStartCode(data, start->codePosition())) {
        if (const auto pattern = start->code == kFirstLayer ? matchVolPattern(start->body) : std::nullopt) {
            frame.frameRate = pattern->frameRate;
            // Once set, this stays set, so user data further on cannot replace the rate, though
            // another matching layer header can.
            rateIsFinal |= pattern->isFinal;
        } else if (start->code == kUserData && !rateIsFinal) {
            readUserDataRate(start->body, frame);
        } else if (start->code == kGroupOfVop) {
            readGroupOfVopTime(start->body, frame);
        }
    }
}

} // namespace

bool CRawMPEG4Stream::isFrameStart(uint32_t word)
{
    return word == startCodeWord(kFirstVideoObject) || word == startCodeWord(kFirstVideoObject + 1) ||
           word == startCodeWord(kSequence) || word == startCodeWord(kVop) || word == kOldAudioWord;
}

bool CRawMPEG4Stream::parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    return startWord() == kOldAudioWord ? parseAudio(window, pos, frame) : parseVideo(window, pos, frame);
}

bool CRawMPEG4Stream::parseAudio(const CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    if (!readOldAudioFrame(window, pos, m_audioHeaderSize, frame))
        return false;
    frame.streamType = StreamType::Mpeg4Audio;
    // The number is drawn only after a frame has been read, so a failed attempt leaves no gap in
    // the sequence.
    frame.sequence = nextAudioSequence();
    return true;
}

bool CRawMPEG4Stream::parseVideo(const CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    if (!cutVideoFrame(window, pos, kVop, kHeadSize, frame))
        return false;
    const ByteView data = frame.payloadBytes();
    // The layer header is sought only in the first kHeadSize bytes, whereas the type below is
    // sought in the whole frame.
    if (m_codec.fill(data.first(std::min(data.size(), kHeadSize)), frame) == 0) {
        m_width = frame.width;
        m_height = frame.height;
    }
    // Has to follow fill, whose rate it may override, and precede the clock, which is handed the
    // frame with the rate and time found here.
    readRateAndTime(data, frame);
    m_vopClock.time(data, window.from(pos + data.size()), frame);

    // Headers without a picture open a key frame.
    const FrameSubType type = m_codec.frameType(data);
    frame.frameSubType = type == FrameSubType::Unclassified ? FrameSubType::I : type;
    frame.encodeType = EncodeType::Mpeg4;
    // Replaces whatever size the frame came with by that of the last layer header, or 0x0 style
    // initial values are not consulted from the frame itself.
    frame.width = m_width;
    frame.height = m_height;
    applyKeyFrameProperties(frame);
    return true;
}

void CRawMPEG4Stream::checkFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    // A frame is accepted only if another start word follows it directly. If four bytes cannot be
    // read there, 0 is tested in their place.
    if (!isFrameStart(window.readU32BE(pos + size_t(frame.frameLength)).value_or(0)))
        frame.frameStatus = FrameStatus::NoFrame;
}

} // namespace Zarvo::StreamParser
