/*
 * Turns G.711 and plain PCM frames into 16-bit samples. decodeAudio offers a frame to the two
 * decoders in turn; each checks the codec before it touches `samples`, so a refusal leaves them as
 * they were for the next one.
 */
#include "streamconvertor/audio/Decoders.h"

#include "mediabase/ByteReader.h"
#include "mediabase/G711.h"

namespace Zarvo::StreamConvertor {

using StreamParser::EncodeType;
using StreamParser::ParserFrameInfo;

namespace {

void expandBytes(ByteView bytes, int16_t (*expand)(uint8_t), Pcm& samples)
{
    samples.resize(bytes.size());
    std::ranges::transform(bytes, samples.begin(), expand);
}

// Silence lies at 128 in unsigned samples: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512,
// so the result fits without clamping.
int16_t unsignedToLinear(uint8_t sample)
{
    return static_cast<int16_t>((sample - 128) * 256);
}

} // namespace

bool CPCMDecode::decode(const ParserFrameInfo& frame, Pcm& samples) const
{
    if (frame.encodeType != EncodeType::Pcm8 && frame.encodeType != EncodeType::Pcm16)
        return false;
    // Containers that have one code for all PCM tell the width apart.
    if (frame.encodeType == EncodeType::Pcm8 || frame.bitsPerSample == 8) {
        expandBytes(frame.payloadBytes(), unsignedToLinear, samples);
        return true;
    }
    // Wider samples keep their 16 most significant bits.
    constexpr int kWidest = 32;
    // A width that is missing or no whole number of bytes, such as 0 or 20, is read as 16 bits.
    const int bytes = frame.bitsPerSample > 16 && frame.bitsPerSample <= kWidest && frame.bitsPerSample % 8 == 0
                          ? frame.bitsPerSample / 8
                          : 2;
    MediaBase::ByteReader in(frame.payloadBytes());
    samples.resize(in.remaining() / size_t(bytes));
    std::ranges::generate(samples, [&] {
        // Little-endian samples end with their high bytes: of 56 34 12 in hex, one byte is skipped
        // and 0x1234 is kept.
        in.skip(size_t(bytes) - 2);
        return static_cast<int16_t>(in.le16());
    });
    return true;
}

bool CG711Decode::decode(const ParserFrameInfo& frame, Pcm& samples) const
{
    const bool alaw = frame.encodeType == EncodeType::G711A;
    if (!alaw && frame.encodeType != EncodeType::G711U)
        return false;
    expandBytes(frame.payloadBytes(), alaw ? MediaBase::alawToLinear : MediaBase::ulawToLinear, samples);
    return true;
}

bool decodeAudio(const ParserFrameInfo& frame, Pcm& samples)
{
    return (CG711Decode().decode(frame, samples) || CPCMDecode().decode(frame, samples)) && !samples.empty();
}

} // namespace Zarvo::StreamConvertor
