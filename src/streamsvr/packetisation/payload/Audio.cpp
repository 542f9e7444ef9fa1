#include "streamsvr/packetisation/payload/Audio.h"

#include "mediabase/Adts.h"
#include "mediabase/BitReader.h"
#include "mediabase/ByteReader.h"
#include "mediabase/MpegAudio.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/protocol/SampleRate.h"

namespace Zarvo::StreamSvr {

using namespace MediaBase;

namespace {

/// Sixteen zero bits and the fragment's offset.
constexpr size_t kMpegAudioHeaderSize = 4;

constexpr size_t kAuHeaderBits = 16;
constexpr int kAuIndexBits = 3;

bool readMpegAudioFrameHeader(ByteView frame, StmpMpegAudio& out)
{
    // By sampling_frequency, then by version: 2.5, reserved, 2 and 1.
    static constexpr std::array<std::array<int, 4>, 4> kRates = {
        {{11025, 0, 22050, 44100}, {12000, 0, 24000, 48000}, {8000, 0, 16000, 32000}, {}}};
    constexpr uint32_t kDualChannelMode = 2;

    BitReader in(frame);
    in.skip(11); // syncword
    const uint32_t version = in.bits(2);
    const uint32_t layer = in.bits(2);
    in.skip(5); // protection_bit, bitrate_index
    const uint32_t frequency = in.bits(2);
    in.skip(2); // padding_bit, private_bit
    const uint32_t mode = in.bits(2);
    if (!in.ok())
        return false;

    out.layer = static_cast<int>(4 - layer);
    out.channels = mode >= kDualChannelMode ? 1 : 2;
    if (const uint8_t code = sampleRateToIndex(kRates[frequency][version]); code != kUnknownSampleRateIndex)
        out.sampleRateCode = code;
    return true;
}

constexpr uint8_t kAmrNoModeRequest = 0xF0;
constexpr uint8_t kAmrFollowsBit = 0x80;
constexpr uint8_t kAmrHeaderBits = 0x7C; ///< The frame type and the quality bit; the rest are padding.
constexpr uint32_t kAmrFrameSamples = 160;

/// The bytes of speech behind an AMR narrowband frame's header, by its frame type.
constexpr std::array<uint8_t, 16> kAmrSpeechSizes = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};

size_t amrSpeechSize(uint8_t header)
{
    return kAmrSpeechSizes[header >> 3 & 0x0F];
}

/// Frame after frame up to its very end.
bool holdsWholeMpegAudioFrames(ByteView data)
{
    while (!data.empty()) {
        const auto header = parseMpegAudioHeader(data);
        if (!header || header->frameSize == 0 || header->frameSize > data.size())
            return false;
        data = data.subspan(header->frameSize);
    }
    return true;
}

} // namespace

void swapSampleBytes(MutableByteView samples)
{
    for (size_t i = 1; i < samples.size(); i += 2)
        std::swap(samples[i - 1], samples[i]);
}

void zarvo_stmp_RtpCutOtherAudio(const StmpFrame& frame, StmpNodeList& out)
{
    // A full packet holds whole samples of one or two channels at any of the sizes that RFC 3551 samples.
    const auto bits = static_cast<size_t>(frame.bitsPerSample);
    addPieces(frame.data, kMaxRtpPayload, out, [bits](StmpNode& node, size_t offset, bool) {
        if (bits != 0)
            node.samplesLater = static_cast<uint32_t>(offset * 8 / bits);
    });
}

void zarvo_stmp_RtpCutL16(const StmpFrame& frame, StmpNodeList& out)
{
    if (frame.kind != FrameKind::kAudio || frame.data.size() % 2 != 0)
        return;
    // Other viewers share the frame, so the swap needs a copy.
    frame.scratch.assign(frame.data.begin(), frame.data.end());
    swapSampleBytes(frame.scratch);
    // Each packet has the time of its first sample.
    addPieces(ByteView(frame.scratch), kMaxRtpPayload, out,
              [](StmpNode& node, size_t offset, bool) { node.samplesLater = static_cast<uint32_t>(offset / 2); });
}

void zarvo_stmp_RtpCutMpegAudio(const StmpFrame& frame, StmpNodeList& out)
{
    constexpr size_t kRoom = kMaxRtpPayload - kMpegAudioHeaderSize;
    const auto addFragments = [&out](ByteView data, uint32_t samplesLater, uint32_t sampleRate) {
        addPieces(data, kRoom, out, [&](StmpNode& node, size_t offset, bool) {
            node.subHeader.appendBe16(0);
            node.subHeader.appendBe16(offset);
            node.samplesLater = samplesLater;
            node.sampleRate = sampleRate;
        });
    };
    const auto header = parseMpegAudioHeader(frame.data);
    if (!header || !holdsWholeMpegAudioFrames(frame.data)) {
        addFragments(frame.data, 0, 0);
        return;
    }

    // Whole frames share a packet while they fit, and each packet has the time of its first frame. A frame too large
    // for a packet goes alone, in pieces that each say where in the frame they begin.
    size_t groupStart = 0;
    size_t groupSize = 0;
    uint32_t groupSamples = 0;
    uint32_t samples = 0;
    const auto closeGroup = [&] {
        if (groupSize != 0)
            addFragments(frame.data.subspan(groupStart, groupSize), groupSamples, header->sampleRate);
        groupSize = 0;
    };
    for (size_t at = 0; at < frame.data.size();) {
        const MpegAudioHeader each = *parseMpegAudioHeader(frame.data.subspan(at));
        if (groupSize + each.frameSize > kRoom)
            closeGroup();
        if (groupSize == 0) {
            groupStart = at;
            groupSamples = samples;
        }
        groupSize += each.frameSize;
        samples += each.samples;
        at += each.frameSize;
    }
    closeGroup();
}

StmpResult zarvo_stmp_RtpAssembleMpegAudio(StmpPackets packets, StmpTrack& track, StmpNodeList& out)
{
    for (const RtpPacket& packet : packets) {
        if (packet.payload.size() <= kMpegAudioHeaderSize)
            return StmpResult::Malformed;
        out.add(packet.payload.subspan(kMpegAudioHeaderSize));
    }
    return readMpegAudioFrameHeader(out.front().payload, track.mpegAudio) ? StmpResult::Frame : StmpResult::Malformed;
}

bool zarvo_stmp_RtpStartsMpegAudio(ByteView payload)
{
    ByteReader in(payload);
    in.skip(2); // MBZ
    return in.be16() == 0;
}

void zarvo_stmp_RtpCutAac(const StmpFrame& frame, StmpNodeList& out)
{
    const size_t headerSize = parseAdtsHeader(frame.data).value_or(AdtsHeader{}).headerSize;
    if (frame.data.size() <= headerSize || frame.data.size() > kMaxAdtsFrameSize)
        return;
    const ByteView unit = frame.data.subspan(headerSize);
    addPieces(unit, kMaxRtpPayload, out, [&](StmpNode& node, size_t, bool) {
        node.subHeader.appendBe16(kAuHeaderBits);
        node.subHeader.appendBe16(unit.size() << kAuIndexBits);
    });
}

void zarvo_stmp_RtpCutAmr(const StmpFrame& frame, StmpNodeList& out)
{
    // A frame to a packet, each behind the request of no mode in particular and a table of one entry: decoders that
    // take a packet for a frame play them all. The scratch is whole before the first node refers to it.
    frame.scratch.clear();
    std::vector<size_t> sizes;
    for (ByteReader in(frame.data); !in.atEnd();) {
        const uint8_t header = in.u8() & kAmrHeaderBits;
        const ByteView speech = in.bytes(amrSpeechSize(header));
        if (!in.ok())
            return;
        frame.scratch.push_back(kAmrNoModeRequest);
        frame.scratch.push_back(header);
        frame.scratch.insert(frame.scratch.end(), speech.begin(), speech.end());
        sizes.push_back(2 + speech.size());
    }
    size_t offset = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        out.add(ByteView(frame.scratch).subspan(offset, sizes[i])).samplesLater =
            static_cast<uint32_t>(i) * kAmrFrameSamples;
        offset += sizes[i];
    }
}

StmpResult zarvo_stmp_RtpAssembleAmr(StmpPackets packets, StmpTrack& /*track*/, StmpNodeList& out)
{
    for (const RtpPacket& packet : packets) {
        ByteReader in(packet.payload);
        in.skip(1); // the mode that the sender asks of us
        std::vector<uint8_t> table;
        for (bool more = true; more && in.ok();) {
            const uint8_t entry = in.u8();
            more = (entry & kAmrFollowsBit) != 0;
            table.push_back(entry & kAmrHeaderBits);
        }
        for (const uint8_t header : table) {
            StmpNode& node = out.add(in.bytes(amrSpeechSize(header)));
            node.subHeader.append(std::array{header});
        }
        if (!in.ok())
            return StmpResult::Malformed;
    }
    return StmpResult::Frame;
}

StmpResult zarvo_stmp_RtpAssembleAac(StmpPackets packets, StmpTrack& track, StmpNodeList& out)
{
    const AacConfig config = {kAacLowComplexity,
                              aacSamplingFrequencyIndex(track.sampleRate).value_or(kAacIndexOf8000Hz),
                              static_cast<uint8_t>(track.channels)};
    size_t missing = 0; // Of a unit that goes on in the next packet.
    for (const RtpPacket& packet : packets) {
        ByteReader in(packet.payload);
        const size_t headerBits = in.be16();
        ByteReader headers = in.sub(headerBits / 8);
        if (!in.ok() || headerBits == 0 || headerBits % kAuHeaderBits != 0)
            return StmpResult::Malformed;

        while (!headers.atEnd()) {
            const size_t unitSize = headers.be16() >> kAuIndexBits;
            if (in.atEnd() || unitSize == 0 || kAdtsHeaderSize + unitSize > kMaxAdtsFrameSize)
                return StmpResult::Malformed;
            StmpNode& node = out.add();
            if (missing == 0) {
                node.subHeader.append(makeAdtsHeader(config, unitSize));
                missing = unitSize;
            }
            node.payload = in.bytes(std::min(missing, in.remaining()));
            missing -= node.payload.size();
        }
    }
    return missing == 0 ? StmpResult::Frame : StmpResult::Malformed;
}

} // namespace Zarvo::StreamSvr
