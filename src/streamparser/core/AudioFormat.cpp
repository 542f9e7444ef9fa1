/*
 * Reads one audio frame of the older formats at a given position, and leaves the record untouched
 * until the whole frame has arrived.
 */
#include "streamparser/core/AudioFormat.h"

#include "mediabase/ByteReader.h"
#include "mediabase/Zvav.h"
#include "streamparser/core/Words.h"

namespace Zarvo::StreamParser {

bool readOldAudioFrame(const CLogicData& window, size_t pos, size_t headerSize, ParserFrameInfo& frame)
{
    constexpr int32_t kDefaultSampleRate = 8000;

    MediaBase::ByteReader in(window.from(pos));
    in.skip(kWordSize);
    const EncodeType codec{in.u8()};
    const int sampleRate = MediaBase::zvavSampleRate(in.u8());
    const size_t length = in.le16();
    in.skip(headerSize - kShortAudioHeaderSize);
    const ByteView samples = in.bytes(length);
    // The word behind the samples has to be there too: with a header of 16 bytes and a length of
    // 320, the frame takes 336 bytes and the window must hold 340.
    if (in.remaining() < kWordSize)
        return false;

    frame.frameType = FrameType::Audio;
    frame.encodeType = codec;
    frame.sampleRate = sampleRate ? sampleRate : kDefaultSampleRate;
    frame.bitsPerSample = bitsPerSampleOf(codec);
    frame.channels = 1;
    frame.setFrame(window.span(pos, in.position()));
    frame.setPayload(samples);
    return true;
}

} // namespace Zarvo::StreamParser
