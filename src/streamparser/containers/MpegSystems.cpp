/*
 * Turns stream types into audio codecs, builds audio records and reads the program stream map. A
 * stream type from the map goes through audioCodecOf, and the codec found selects the defaults in
 * assumedAudioFrame. readStatedAudioFormat then reads the payload, so it has to run after the
 * payload is set.
 */
#include "streamparser/containers/MpegSystems.h"

#include "mediabase/Ac3.h"
#include "mediabase/Adts.h"
#include "mediabase/ByteReader.h"
#include "mediabase/MpegAudio.h"
#include "mediabase/MpegStreamType.h"
#include "mediabase/Pes.h"

namespace Zarvo::StreamParser {

using MediaBase::ByteReader;
using MediaBase::MpegStreamType;

// An empty result means that the type is not known as audio; CPSStream takes such a mapped stream
// for video.
std::optional<EncodeType> audioCodecOf(uint8_t streamType)
{
    switch (MpegStreamType{streamType}) {
    case MpegStreamType::Mpeg1Audio:
    case MpegStreamType::MpegAudio:
        return EncodeType::MpegAudio;
    case MpegStreamType::Aac:
        return EncodeType::Aac;
    case MpegStreamType::G711:
        return EncodeType::G711A;
    case MpegStreamType::G711U:
        return EncodeType::G711U;
    case MpegStreamType::G7221:
        return EncodeType::G7221;
    case MpegStreamType::Ac3:
        return EncodeType::Ac3;
    default:
        return std::nullopt;
    }
}

ParserFrameInfo assumedAudioFrame(EncodeType codec)
{
    ParserFrameInfo frame;
    frame.frameType = FrameType::Audio;
    frame.encodeType = codec;
    frame.sampleRate = codec == EncodeType::G711A || codec == EncodeType::G711U ? 8000 : 16000;
    frame.bitsPerSample = 16;
    frame.channels = 1;
    return frame;
}

void readStatedAudioFormat(ParserFrameInfo& frame)
{
    // A lower AAC rate, such as the 7350 Hz of frequency index 12, is passed over and the earlier
    // rate stays.
    constexpr int kLowestSampleRate = 8000;

    if (frame.encodeType == EncodeType::Ac3) {
        if (const auto header = MediaBase::parseAc3Header(frame.payloadBytes())) {
            frame.sampleRate = int32_t(header->sampleRate);
            frame.channels = int32_t(header->channels);
        }
        return;
    }
    if (frame.encodeType == EncodeType::MpegAudio) {
        if (const auto header = MediaBase::parseMpegAudioHeader(frame.payloadBytes())) {
            frame.sampleRate = int32_t(header->sampleRate);
            frame.channels = int32_t(header->channels);
        }
        return;
    }
    const auto header =
        frame.encodeType == EncodeType::Aac ? MediaBase::parseAdtsHeader(frame.payloadBytes()) : std::nullopt;
    if (!header)
        return;
    // Configuration 0 gives no channel count itself, so the program config in the payload is asked
    // first.
    const auto speakers =
        header->config.channelConfiguration == 0 ? MediaBase::programConfigOfAdts(frame.payloadBytes()) : std::nullopt;
    frame.channels = speakers ? speakers->channels : MediaBase::aacChannelCount(header->config.channelConfiguration);
    if (const int rate = MediaBase::aacSampleRate(header->config.samplingFrequencyIndex); rate >= kLowestSampleRate)
        frame.sampleRate = rate;
}

int32_t millisecondsOf(uint32_t pts)
{
    // Signed on both sides: a PTS of 0xFFFFFF4C counts as -180 ticks and gives -2 ms, not a huge
    // positive time.
    return int32_t(pts) / int32_t{MediaBase::kMpegTicksPerMs};
}

std::vector<StreamMapEntry> parseStreamMap(ByteView map)
{
    ByteReader in(map);
    in.skip(8);         // start code, length, version
    in.skip(in.be16()); // program_stream_info
    const size_t length = in.be16();

    std::vector<StreamMapEntry> entries;
    // Clamped to the bytes at hand, so a map cut short still yields its whole entries; the CRC
    // behind a complete list is not taken for one.
    for (ByteReader list = in.sub(std::min(length, in.remaining())); !list.atEnd();) {
        // Braced initialisers are evaluated left to right, which these reads from one cursor rely
        // on.
        const StreamMapEntry entry{.streamType = list.u8(), .streamId = list.u8(), .info = list.bytes(list.be16())};
        if (list.ok())
            entries.push_back(entry);
    }
    return entries;
}

} // namespace Zarvo::StreamParser
