/*
 * Builds the parts from which the flavours of the program stream are put together: system header,
 * stream map and PES packets. A picture goes through writeVideoPackets and sound through
 * writeAudioPackets; both end in writePieces, which asks a PesHeaderMaker for the header of each
 * packet. Nothing here keeps state between calls, so the order of the parts is up to the caller.
 * maxProgramStreamSize has to stay an upper bound of what is written for a frame, since buffers
 * are sized by it.
 */
#include "streampackage/ps/ProgramStream.h"

#include "mediabase/Adts.h"
#include "mediabase/MpegAudio.h"
#include "mediabase/NalUnits.h"

namespace Zarvo::StreamPackage {

using namespace MediaBase;

namespace {

// The 16-bit length of a PES packet counts what follows its first six bytes, so a whole packet
// takes at most 65541 bytes.
constexpr size_t kMaxPesPacketSize = 6 + UINT16_MAX;

// Finds a three-byte code and steps back over the zero ahead of it. The search begins at from + 1,
// so that data[at - 1] exists. With 00 00 00 01 at 10, the short code is found at 11 and the
// answer is 10; data.size() stands for none.
size_t findLongStartCode(ByteView data, size_t from)
{
    size_t at = findStartCode(data, from + 1);
    while (at < data.size() && data[at - 1] != 0)
        at = findStartCode(data, at + 1);
    return at < data.size() ? at - 1 : data.size();
}

void writePieces(ByteWriter& out, ByteView data, bool first, size_t pieceSize, const PesHeaderMaker& headerFor)
{
    // Empty data makes no packet, so the piece size of 0 that writeWholeIfItFits then passes does
    // not matter. 130000 bytes at 61440 a piece become 61440, 61440 and 7120.
    for (size_t at = 0; at < data.size(); at += pieceSize) {
        const ByteView piece = data.subspan(at, std::min(pieceSize, data.size() - at));
        writePesHeader(out, headerFor(first && at == 0, piece.size()), piece.size());
        out.bytes(piece);
    }
}

void writeWholeIfItFits(ByteWriter& out, ByteView data, bool first, const PesHeaderMaker& headerFor)
{
    // The header counts towards the limit: behind one of 14 bytes, 65527 bytes go whole, while
    // 65528 are cut into 61440 and 4088.
    const bool fits = headerFor(first, data.size()).size() + data.size() <= kMaxPesPacketSize;
    writePieces(out, data, first, fits ? data.size() : kPsPayloadSize, headerFor);
}

} // namespace

MpegStreamType standardVideoType(EncodeType codec)
{
    if (codec == EncodeType::Svac)
        return MpegStreamType::Svac;
    if (codec == EncodeType::H265)
        return MpegStreamType::H265;
    return codec == EncodeType::Mpeg2 ? MpegStreamType::Mpeg2Video : mpeg4OrH264(codec);
}

MpegStreamType peerVideoType(EncodeType codec)
{
    return codec == EncodeType::H265 || codec == EncodeType::Mpeg2 ? standardVideoType(codec) : mpeg4OrH264(codec);
}

MpegStreamType soundStreamType(EncodeType codec)
{
    switch (codec) {
    case EncodeType::Aac:
        return MpegStreamType::Aac;
    case EncodeType::MpegAudio:
    case EncodeType::Mp3:
        return MpegStreamType::MpegAudio;
    case EncodeType::G729:
        return MpegStreamType::G729;
    case EncodeType::G723:
        return MpegStreamType::G723;
    case EncodeType::G7221:
        return MpegStreamType::G7221;
    default:
        // Codecs without a type of their own land here too, so a caller that gets G.711 must still
        // look at the codec, as CGaysPsPacket::PackAudio does.
        return MpegStreamType::G711;
    }
}

std::optional<uint64_t> soundTicks(MpegStreamType type, ByteView sound)
{
    using MediaBase::kMpegTicksPerSecond;
    switch (type) {
    case MpegStreamType::Aac: {
        uint64_t samples = 0;
        int rate = 0;
        for (ByteView rest = sound; const auto header = MediaBase::parseAdtsHeader(rest);) {
            // A size of 0 would keep the loop on the same frame for ever, and one past the end
            // would take subspan out of range. A frame that is cut off is not counted.
            if (header->frameSize == 0 || header->frameSize > rest.size())
                break;
            rate = MediaBase::aacSampleRate(header->config.samplingFrequencyIndex);
            samples += MediaBase::kAacSamplesPerFrame;
            rest = rest.subspan(header->frameSize);
        }
        // One division for the whole sum, at the last frame's rate, rounds only once. The rate is
        // still 0 if no frame was read.
        return rate > 0 ? std::optional(samples * kMpegTicksPerSecond / rate) : std::nullopt;
    }
    case MpegStreamType::MpegAudio: {
        uint64_t ticks = 0;
        for (ByteView rest = sound; const auto header = MediaBase::parseMpegAudioHeader(rest);) {
            if (header->frameSize == 0 || header->frameSize > rest.size() || header->sampleRate == 0)
                break;
            // Each frame counts at its own rate and is rounded down by itself: 1152 samples at
            // 44100 Hz give 2351 ticks.
            ticks += uint64_t{header->samples} * kMpegTicksPerSecond / header->sampleRate;
            rest = rest.subspan(header->frameSize);
        }
        return ticks > 0 ? std::optional(ticks) : std::nullopt;
    }
    case MpegStreamType::G711:
        // One byte is one sample, so 160 bytes last 1800 ticks.
        return sound.size() * kMpegTicksPerSecond / kPeerG711Rate;
    default:
        return std::nullopt;
    }
}

void writeSystemHeader(ByteWriter& out)
{
    // One audio and one video stream, with their buffer bounds.
    static constexpr auto kHeader = std::to_array<uint8_t>(
        {0x00, 0x00, 0x01, 0xBB, 0x00, 0x0C, 0x80, 0xCC, 0xF5, 0x04, 0xE1, 0x7F, 0xE0, 0xE0, 0xE8, 0xC0, 0xC0, 0x20});
    out.bytes(kHeader);
}

void writeStreamMapHead(ByteWriter& out, uint16_t entriesSize, uint16_t statedEntriesSize)
{
    constexpr uint16_t kCurrentVersionOne = 0xE1FF;
    constexpr uint16_t kFixedFieldsSize = 10;

    out.be32(startCodeWord(StreamId::kStreamMap));
    // The fixed ten are the three 16-bit fields below and the four bytes that the caller writes
    // behind the entries.
    out.be16(kFixedFieldsSize + entriesSize);
    out.be16(kCurrentVersionOne);
    out.be16(0); // program_stream_info_length
    out.be16(statedEntriesSize);
}

void writeStreamMapEntryHead(ByteWriter& out, MpegStreamType type, uint8_t streamId, uint16_t infoSize)
{
    out.u8(static_cast<uint8_t>(type));
    out.u8(streamId);
    out.be16(infoSize);
}

void writeFixedStreamMap(ByteWriter& out, const PsVideoFormat& format, MpegStreamType video, MpegStreamType audio)
{
    constexpr uint32_t kTimingDescriptorHead = 0x2A0A7FFF;
    constexpr uint16_t kTimingFlags = 0x1FFE;
    constexpr uint32_t kTicksPerHalfSecond = 45'000;

    // The length of the entries that our peers expect includes the CRC.
    writeStreamMapHead(out, 20, 24);
    // The 12 must match the bytes written up to the audio entry; with two entry heads of 4 bytes
    // they make the 20 stated above.
    writeStreamMapEntryHead(out, video, StreamId::kVideo, 12);
    out.be32(kTimingDescriptorHead);
    // 25 frames a second give 1800. The division relies on a frame rate that is never 0.
    out.be32(kTicksPerHalfSecond / format.frameRate);
    out.be16(kTimingFlags);
    out.u8(static_cast<uint8_t>(format.width / 8));
    out.u8(static_cast<uint8_t>(format.height / 8));
    writeStreamMapEntryHead(out, audio, StreamId::kAudio, 0);
    out.be32(0);
}

void writeVideoPackets(ByteWriter& out, ByteView picture, bool cutsAtStartCodes, const PesHeaderMaker& headerFor)
{
    bool first = true;
    while (cutsAtStartCodes) {
        const bool atStartCode = startsWith(picture, asText(kLongStartCode));
        // A code at the very start is skipped, or the stretch would be empty and the loop would
        // not move on.
        const size_t end = findLongStartCode(picture, atStartCode ? kLongStartCode.size() : 0);
        if (end == picture.size())
            break;
        // What lies ahead of the first long start code is noise, unless it has a short one.
        if (const ByteView stretch = picture.first(end); findStartCode(stretch) < end) {
            // Dropped noise leaves `first` true, so the first packet that is really written still
            // gets the first header.
            writeWholeIfItFits(out, stretch, first, headerFor);
            first = false;
        }
        picture = picture.subspan(end);
    }
    writePieces(out, picture, first, kPsPayloadSize, headerFor);
}

void writeAudioPackets(ByteWriter& out, ByteView sound, uint64_t pts)
{
    // The header ignores both arguments: if the sound is cut, each of its packets carries the same
    // time.
    writeWholeIfItFits(out, sound, true,
                       [&](bool, size_t) { return PesHeader{.streamId = StreamId::kAudio, .pts = pts}; });
}

size_t maxProgramStreamSize(ByteView frame)
{
    constexpr size_t kMaxPackHeadersSize = 128;
    constexpr size_t kMaxPesHeaderSize = kPesFixedHeaderSize + 2 * kPesTimestampSize;

    // Counts a packet for each full piece, one for the remainder and one for each start code,
    // short or long, since a cut there can add one. 130000 bytes with three codes allow for six.
    size_t packets = 1 + frame.size() / kPsPayloadSize;
    for (size_t at = findStartCode(frame); at < frame.size(); at = findStartCode(frame, at + 1))
        ++packets;
    // The first pack may be padded past the header of a box that other readers would see in it.
    return kMaxPackHeadersSize + kMisreadBoxHeaderEnd + packets * kMaxPesHeaderSize + frame.size();
}

} // namespace Zarvo::StreamPackage
