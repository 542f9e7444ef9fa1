/*
 * Searches for audio and video start words until one settles the format. Audio found on the way is
 * collected, not sent at once: if the same call finds the format, the list is dropped and the
 * chosen parser reads those bytes again. Otherwise the list is numbered and delivered at the end
 * of the call. Once m_parser is set, each call goes straight to it.
 */
#include "streamparser/vendors/ZVOldStream.h"

#include "streamparser/vendors/HBStream.h"
#include "streamparser/vendors/NewStream.h"
#include "streamparser/vendors/ZVPTStream.h"

#include <vector>

namespace Zarvo::StreamParser {

namespace {

// The old data word is left out, so data frames are passed over and decide nothing.
bool isAudioOrVideoWord(uint32_t word)
{
    return word == kOldAudioWord || word == kHBUnitWord || word == kZVPTWord || isOldVideoWord(word);
}

/// Nothing until the word behind the frame is there. The frame is good if more audio follows it.
std::optional<ParserFrameInfo> tryAudioHeader(const CLogicData& window, size_t pos, size_t headerSize)
{
    ParserFrameInfo frame{.streamType = headerSize == kShortAudioHeaderSize ? StreamType::New : StreamType::HB};
    if (!readOldAudioFrame(window, pos, headerSize, frame))
        return std::nullopt;
    if (window.readU32BE(pos + size_t(frame.frameLength)) != kOldAudioWord) {
        // Cut to the start word, so that parse moves on by four bytes and searches the rest for a
        // real start.
        frame.frameLength = kWordSize;
        frame.frameStatus = FrameStatus::NoFrame;
    }
    return frame;
}

} // namespace

Result CZVOldStream::parse(CLogicData& window, IFrameCallBack& sink)
{
    // Held back, because a format's parser starts again at the beginning of the window.
    std::vector<ParserFrameInfo> audio;
    size_t pos = 0;
    while (!m_parser) {
        const auto start = findWord(window.bytes(), pos, isAudioOrVideoWord);
        if (!start) {
            pos = startOfCutWord(window, pos);
            break;
        }
        pos = start->pos;
        if (start->word != kOldAudioWord) {
            // Keeps the whole window and reports nothing. The audio collected so far is read again
            // next time, so sending it now would deliver it twice.
            if (!chooseParser(window, pos, start->word))
                return window.keepFrom(0);
            pos += kWordSize;
        } else if (ParserFrameInfo frame; readAudio(window, pos, frame)) {
            audio.push_back(frame);
            pos += size_t(frame.frameLength);
        } else {
            break;
        }
    }
    if (m_parser)
        return m_parser->parse(window, sink);

    for (ParserFrameInfo& frame : audio) {
        // Numbered only now, so audio dropped in favour of a parser uses up no number.
        frame.sequence = m_counters.nextAudioSequence();
        sink.onFrame(frame);
    }
    return window.keepFrom(pos);
}

bool CZVOldStream::chooseParser(const CLogicData& window, size_t pos, uint32_t word)
{
    using enum CNewStream::Variant;

    if (word == kZVPTWord) {
        m_parser = std::make_unique<CZVPTStream>();
        return true;
    }
    if (word == kHBUnitWord) {
        m_parser = std::make_unique<CHBStream>();
        return true;
    }
    // The variants differ in the size of the header, and the picture's first start code shows where it ends.
    for (const auto variant : {Plain, SwappedWords, LongHeaders}) {
        // For an FB word the probes lie 16, 8 and 20 bytes on; for FA they lie 8, 16 and 12. The
        // first variant that fits wins, and if none does, m_parser stays null and parse steps over
        // the word.
        const auto behind = window.readU32BE(pos + CNewStream::videoHeaderSize(variant, word));
        if (!behind)
            return false;
        // A value of 0 or 1 covers the longer start code with its extra leading zero byte.
        if (*behind <= 1 || isStartCodeWord(*behind)) {
            m_parser = std::make_unique<CNewStream>(variant);
            break;
        }
    }
    return true;
}

bool CZVOldStream::readAudio(const CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    for (const size_t headerSize : {kShortAudioHeaderSize, kLongAudioHeaderSize}) {
        // Once one size has proved right, the other is not tried again.
        if (m_audioHeaderSize && headerSize != m_audioHeaderSize)
            continue;
        const auto tried = tryAudioHeader(window, pos, headerSize);
        if (!tried)
            return false;
        if (tried->frameStatus == FrameStatus::Good) {
            m_audioHeaderSize = headerSize;
            frame = *tried;
            break;
        }
        // If no size fits, the first attempt stands, with its NoFrame status and four-byte length.
        if (!frame.frameData)
            frame = *tried;
    }
    return true;
}

} // namespace Zarvo::StreamParser
