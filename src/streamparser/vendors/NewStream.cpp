/*
 * The start word decides how a frame is measured: a video header states its length, a data frame
 * runs to the next start word, and audio goes to a reader shared with the other old formats. The
 * parse methods give false while bytes are missing and true once the frame can be judged.
 * checkFrame judges it by the word behind it, and deliverFrame numbers it by kind. The variant set
 * at construction steers key frame detection, header size and year correction, so these three must
 * agree.
 */
#include "streamparser/vendors/NewStream.h"

#include "streamparser/core/DateTime.h"
#include "streamparser/vendors/OldFormats.h"

namespace Zarvo::StreamParser {

using MediaBase::ByteReader;

namespace {

// The lowest bit tells the pair apart. FB is odd and so a key frame in Plain, while SwappedWords
// turns the test round and makes FA the key frame.
bool isKeyFrameWord(CNewStream::Variant variant, uint32_t word)
{
    const bool odd = word & 1;
    return odd != (variant == CNewStream::Variant::SwappedWords);
}

size_t dataHeaderSize(uint8_t kind)
{
    // Kinds 0 and 3 and those beyond the table give 0, which leaves the start word and everything
    // behind it in the payload.
    constexpr size_t kSizes[] = {0, 12, 12, 0, 17, 16, 17, 12};
    return kind < std::size(kSizes) ? kSizes[kind] : 0;
}

int32_t deinterlaceOf(int32_t stated, const ParserFrameInfo& frame)
{
    // Needs encodeType, codecSubId, width and height already set in the frame. This H.264 sub-id
    // overrides the stated mode; otherwise two fields are believed only at the four sizes below.
    if (frame.encodeType == EncodeType::H264 && frame.codecSubId == 2)
        return kOneField;
    const bool hasTwoFields =
        (frame.width == 704 || frame.width == 352) && (frame.height == 576 || frame.height == 480);
    return stated == kTwoFields && !hasTwoFields ? kWholeFrame : stated;
}

/// Some devices count their years from another base.
int32_t correctedYear(int32_t year)
{
    // Both corrections can apply in turn: 2055 becomes 2013 and stays, but 2062 becomes 2020 and
    // then 2004.
    if (year > 2049)
        year -= 42;
    return year > 2019 ? year - 16 : year;
}

} // namespace

size_t CNewStream::videoHeaderSize(Variant variant, uint32_t word)
{
    // CZVOldStream probes with these sizes too. A Plain key frame takes 16 bytes and its other
    // frames 8; LongHeaders makes that 20 and 12.
    return (isKeyFrameWord(variant, word) ? 16 : 8) + (variant == Variant::LongHeaders ? 4 : 0);
}

bool CNewStream::isFrameStart(uint32_t word)
{
    return word == kOldAudioWord || word == kOldDataWord || isOldVideoWord(word);
}

bool CNewStream::isNextFrameStart(uint32_t word)
{
    return isFrameStart(word) || word == kOldFillerWord;
}

bool CNewStream::parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    frame.streamType = StreamType::New;
    // Frames without a time of their own keep the last key frame's; readKeyFrameFields overwrites
    // it.
    frame.dateTime = lastKeyFrame().dateTime;
    if (startWord() == kOldAudioWord)
        return readOldAudioFrame(window, pos, kShortAudioHeaderSize, frame);
    return startWord() == kOldDataWord ? parseData(window, pos, frame) : parseVideo(window, pos, frame);
}

bool CNewStream::parseVideo(const CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    const size_t headerSize = videoHeaderSize(m_variant, startWord());
    const bool key = isKeyFrameWord(m_variant, startWord());
    frame.frameType = FrameType::Video;
    frame.frameSubType = key ? FrameSubType::I : FrameSubType::P;
    frame.encodeType = startWord() >= startCodeWord(0xFC) ? EncodeType::H264 : EncodeType::Mpeg4;

    ByteReader in(window.span(pos, headerSize));
    in.skip(kWordSize);
    if (key)
        readKeyFrameFields(in, frame);
    const size_t length = in.le24();
    if (!in.ok())
        return false;
    // Waiting for such a length could stall the stream, so the frame is settled as NoFrame instead
    // of giving false.
    if (length > kMaxStatedLength) {
        frame.frameStatus = FrameStatus::NoFrame;
        return true;
    }
    // The extra word must be there too, because checkFrame reads it next.
    if (!window.has(pos, headerSize + length + kWordSize))
        return false;

    frame.setFrame(window.span(pos, headerSize + length));
    frame.setPayload(frame.frameBytes().subspan(headerSize));
    applyKeyFrameProperties(frame);
    return true;
}

void CNewStream::readKeyFrameFields(ByteReader& in, ParserFrameInfo& frame) const
{
    frame.codecSubId = in.u8() & 0x0F;
    const uint8_t modeAndRate = in.u8();
    // The low five bits are the rate and the top three the field mode: 0x59 gives 25 frames per
    // second and mode 2.
    frame.frameRate = modeAndRate & 0x1F;
    frame.width = in.u8() * 8;
    frame.height = in.u8() * 8;
    frame.deinterlace = deinterlaceOf(modeAndRate >> 5, frame);
    frame.dateTime = decodePackedDateTime(in.le32());
    if (m_variant != Variant::LongHeaders)
        frame.dateTime.year = correctedYear(frame.dateTime.year);
}

bool CNewStream::parseData(const CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    // The search starts behind the frame's own start word, which would otherwise end it at once.
    // When no end is in sight, the cursor remembers where to go on, held back far enough to catch
    // a word cut by the window's end.
    const size_t from = m_dataEndSearch.resume(window, pos).value_or(pos + kWordSize);
    const auto next = findWord(window.bytes(), from, [this](uint32_t word) { return isFrameStart(word); });
    if (!next) {
        m_dataEndSearch.suspend(window, pos, startOfCutWord(window, from));
        return false;
    }
    const ByteView bytes = window.span(pos, next->pos - pos);
    frame.frameType = FrameType::Data;
    frame.setFrame(bytes);
    // A frame shorter than its kind's header gets an empty payload: kind 4 asks for 17 bytes, so
    // one of 10 bytes has none left.
    frame.setPayload(bytes.subspan(std::min(dataHeaderSize(window.byteAt(pos + kWordSize)), bytes.size())));
    return true;
}

void CNewStream::checkFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    if (!isNextFrameStart(window.readU32BE(pos + size_t(frame.frameLength)).value_or(0)))
        frame.frameStatus = FrameStatus::NoFrame;
}

// Numbers are drawn here and not while parsing, so a repeated parse uses none up. Video without a
// width passes unnumbered; with a width but no height it is dropped.
void CNewStream::deliverFrame(ParserFrameInfo& frame)
{
    if (frame.frameType == FrameType::Audio) {
        frame.sequence = nextAudioSequence();
    } else if (frame.frameType == FrameType::Data) {
        frame.sequence = nextDataSequence();
    } else if (frame.width != 0) {
        if (frame.height == 0)
            return;
        frame.sequence = nextVideoSequence();
    }
    CStreamParseBase::deliverFrame(frame);
}

} // namespace Zarvo::StreamParser
