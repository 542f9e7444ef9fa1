/*
 * Feeds RTP packets to the depacketiser and hands out what it completes, one output to each call.
 * When a frame completes in the middle of an input, the unread rest is parked in m_pending; taking
 * the last output releases the frame and resumes that rest, which may complete another frame at
 * once. The depacketiser's packets point into the inputs, so m_inputs keeps those alive until the
 * frame is released or dropped. A caller has to take the outputs until none is left before it
 * gives the next input, or the waiting ones are lost.
 */
#include "streamsvr/packetisation/StreamDecRtp.h"
#include "streamsvr/protocol/InterleaveHeader.h"

#include "infra/Print.h"
#include "mediabase/ByteReader.h"
#include "streamsvr/packetisation/payload/Audio.h"
#include "streamsvr/protocol/RtspSeparator.h"
#include "streamsvr/protocol/SampleRate.h"
#include "streamsvr/util/LogPrinter.h"
#include "streamsvr/util/NtpTime.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamSvr {

using namespace MediaBase;

namespace {

constexpr int kDefaultSampleRate = 8000;
constexpr uint8_t kZvavMp3 = 33;

/// Tells a separator that a dropped frame ends inside its receive block.
constexpr int kHoldAfterDrop = 1;

void holdAfterDrop(const CMediaFrame& input, size_t bytesBack)
{
    // An input without this record, or with either pointer unset, is left alone. The position is
    // counted back from the parse position: 5000 with 1500 bytes back gives 3500.
    if (const IntTriple* block = input.getRtpInfo(); block && block->frameEndPosition && block->holdReason) {
        *block->frameEndPosition = block->parsePosition - static_cast<int>(bytesBack);
        *block->holdReason = kHoldAfterDrop;
    }
}

/// The first packet of a run with its prefix; empty when the run ends before it does.
ByteView firstOfRun(ByteView run)
{
    // The size covers prefix and packet, so a stated length of 100 needs kSize + 100 bytes in the
    // run.
    const auto header = RtspInterleaveHeader::read(run);
    const size_t size = header ? RtspInterleaveHeader::kSize + header->length : 0;
    // An empty result takes nothing off the run, so the loop in putPackets relies on the
    // depacketiser answering it with something other than Taken.
    return run.first(beginsWithInterleaveHeader(run) && header && size <= run.size() ? size : 0);
}

/// A view's bytes are a part of a block that others share; a packet of its own is held whole, however little it uses.
size_t memoryOf(const CMediaFrame& input)
{
    return std::max(input.size(), input.getStreamFrame().capacity());
}

int kindOf(const ZVAVFrameHeader& header)
{
    switch (header.type) {
    case ZVAVFrameType::IFrame:
        return FrameKind::kKey;
    case ZVAVFrameType::Jpeg:
        return FrameKind::kJpeg;
    case ZVAVFrameType::PFrame:
    case ZVAVFrameType::BFrame:
        return FrameKind::kPredicted;
    case ZVAVFrameType::Audio:
        return FrameKind::kAudio;
    case ZVAVFrameType::Assist:
        // Subtype 0 marks plain data; the other subtypes are assist frames.
        return header.subtype == 0 ? FrameKind::kData : FrameKind::kAssist;
    default:
        return FrameKind::kUnknown;
    }
}

} // namespace

ParserResult CStreamDecRtp::SetParam(const RtpDecodeParam& param)
{
    m_param = param;
    // The stored copy goes without the two configurations, so the calls below must read them from
    // param and not from m_param.
    m_param.config = m_param.secondConfig = {};
    // An index past the end of the list gives a default entry instead of reading outside it.
    m_audio = param.audioIndex < param.audioEntries.size() ? param.audioEntries[param.audioIndex]
                                                           : RtpDecodeParam::AudioEntry{};
    // A code that stands for no rate is replaced before it is used, both for the clock rate below
    // and later in the audio envelope.
    if (sampleRateFromIndex(m_audio.sampleRateCode) <= 0)
        m_audio.sampleRateCode = sampleRateToIndex(kDefaultSampleRate);

    // A stated clock rate wins over the one that the sample rate code gives.
    const int sampleRate =
        param.audioClockRate > 0 ? param.audioClockRate : sampleRateFromIndex(m_audio.sampleRateCode);
    m_depacketiser.setParam(param.encodeType, param.payloadType, sampleRate, m_audio.channels, param.videoClockRate);
    if (param.encodeType == EncodeType::Mpeg4)
        m_depacketiser.setConfig(param.config);
    else if (param.encodeType == EncodeType::H264 || param.encodeType == EncodeType::H264Svc)
        m_depacketiser.setParameterSets(param.config, param.secondConfig);
    m_depacketiser.setDropFramesWithLoss(param.dropFramesWithLoss);
    return ParserResult::Ok;
}

ParserResult CStreamDecRtp::GetStatis(StreamStatistics& out)
{
    CRtpSequence& sequence = m_depacketiser.sequence();
    out = {.bitRate = statistics().bitRate(),
           .frameRate = statistics().frameRate(),
           .ssrc = sequence.ssrc(),
           .lostSinceLastRead = sequence.takeRecentlyLost(),
           .lostInTotal = sequence.lostInTotal(),
           .lastSequence = sequence.last()};
    return ParserResult::Ok;
}

ParserResult CStreamDecRtp::InputFrame(const CMediaFrame& input)
{
    if (!m_depacketiser.frames().empty()) {
        STREAM_LOG(Warn, "frame not taken yet, take it first.  %s:%d \n", __FILE_NAME__, __LINE__);
        // Drops the waiting frame, its untaken outputs and the parked rest; the new input is then
        // handled as if it came first.
        Reset();
    } else if (const size_t packets = m_depacketiser.packets().size() + 1;
               m_inputBytes + memoryOf(input) + packets * kCostPerPacket > kMaxFrameBytes) {
        // The bound is tested before the input is put, with the input already counted in. A run
        // counts as one more packet here, but once its packets are held each of them adds to the
        // next test.
        STREAM_LOG(Warn, "frame of %zu packets exceeds %zu bytes! clean to go ahead.\n", packets, kMaxFrameBytes);
        holdAfterDrop(input, 0);
        Reset();
    }
    const ByteView bytes = input.bytes();
    // An input that does not start with a prefix, or has nothing behind it, is put whole as one
    // bare packet.
    return putPackets(input, bytes, bytes.size() > RtspInterleaveHeader::kSize && beginsWithInterleaveHeader(bytes));
}

// Puts packets until the input is used up or a frame is complete. A rest of no more than kSize
// bytes has no room for a packet behind its prefix and ends the loop. A bare packet leaves no
// rest, so it goes round once.
ParserResult CStreamDecRtp::putPackets(const CMediaFrame& input, ByteView packets, bool isRun)
{
    do {
        const ByteView packet = isRun ? firstOfRun(packets) : packets;
        const PutResult result = m_depacketiser.PutPacket(packet);
        if (result == PutResult::Error) {
            // A failure costs the whole frame collected so far and the rest of this input, not
            // just the one packet.
            holdAfterDrop(input, input.size());
            Reset();
            return ParserResult::Failed;
        }
        // CompleteBefore means that this packet ended the earlier frame without being taken in. It
        // stays at the front of the rest and is put again once that frame is released.
        if (result != PutResult::CompleteBefore) {
            keepAlive(input);
            packets = packets.subspan(packet.size());
        }
        if (result != PutResult::Taken) {
            // In a run of three where the second packet completes a frame, the third is parked; if
            // the second gave CompleteBefore, the second and third are. The stored input keeps the
            // bytes under the view alive.
            m_pending = {input, packets, isRun};
            return ParserResult::Ready;
        }
    } while (packets.size() > RtspInterleaveHeader::kSize);
    return ParserResult::Ok;
}

void CStreamDecRtp::clearInputs()
{
    m_inputs.clear();
    m_inputBytes = 0;
}

void CStreamDecRtp::keepAlive(const CMediaFrame& input)
{
    const StmpPackets held = m_depacketiser.packets();
    const ByteView bytes = input.bytes();
    // The newest packet shows whether the depacketiser kept anything of this input.
    const auto* newest = held.empty() ? nullptr : held.back().bytes.data();
    // The two pointers may belong to different buffers, where the plain operator promises no
    // consistent order but std::less does.
    const bool holdsInput = !std::less{}(newest, bytes.data()) && std::less{}(newest, bytes.data() + bytes.size());
    // The depacketiser drops a damaged frame on its own, and then what backed that frame can go.
    if (held.size() == (holdsInput ? 1 : 0))
        clearInputs();
    // A run comes here once for each packet taken, so the buffer is compared with the last one
    // listed: five packets of one run are held and counted once. This must follow the clearing
    // above, or the input just added would be let go while a packet still points into it.
    if (holdsInput && (m_inputs.empty() || m_inputs.back().getBuffer() != bytes.data())) {
        m_inputs.push_back(input);
        m_inputBytes += memoryOf(input);
    }
}

CMediaFrame CStreamDecRtp::OutputFrame()
{
    const auto frames = m_depacketiser.frames();
    if (frames.empty())
        return {};
    const StmpPackets packets = m_depacketiser.packets();
    const bool asPackets = destination() == PacketType::Rtp;
    // Counted before the output is made, so one that fails for lack of memory is passed over and
    // not tried again.
    const size_t index = m_outputsTaken++;
    // A frame of three packets gives three outputs for an RTP destination, all with the kind and
    // time of the first frame. Otherwise each depacketised frame gives one output.
    CMediaFrame output = asPackets ? makeOutput(packets[index], frames.front()) : makeOutput(frames[index]);
    if (output.valid())
        output.setChannel(m_param.channel);
    else
        STREAM_LOG(Error, "CStreamDecRtp::Output frame alloc failed!\n");
    // Releasing ends the life of the packets and frames viewed above, so it waits until the last
    // output has its own copy of the bytes.
    if (m_outputsTaken == (asPackets ? packets.size() : frames.size()))
        goOnToNextFrame();
    return output;
}

void CStreamDecRtp::goOnToNextFrame()
{
    // The packets go before the inputs they point into.
    m_depacketiser.releaseFrames();
    clearInputs();
    m_outputsTaken = 0;

    // m_pending is emptied first because putPackets may fill it again. The local copy keeps the
    // input alive meanwhile.
    const auto [input, packets, isRun] = std::exchange(m_pending, {});
    if (packets.size() <= RtspInterleaveHeader::kSize)
        return;
    // Set before the rest is put, so that a failure there can still replace it with
    // kHoldAfterDrop.
    if (const IntTriple* block = input.getRtpInfo(); block && block->holdReason)
        *block->holdReason = CRtspSeparator::kHoldAndCopy;
    // The result can be ignored: a frame completed here is found by the next OutputFrame, and a
    // failure has already reset the state.
    putPackets(input, packets, isRun);
}

// The sequence number and the statistics are kept, so the numbering of outputs goes on after a
// reset.
void CStreamDecRtp::Reset()
{
    m_depacketiser.reset();
    clearInputs();
    m_outputsTaken = 0;
    m_pending = {};
}

CMediaFrame CStreamDecRtp::makeOutput(const RtpPacket& packet, const Frame& frame)
{
    // Copied because the input behind the packet may be let go as soon as the last output is
    // taken.
    CMediaFrame output = CMediaFrame::copyOf(packet.bytes);
    // Each packet gets a sequence number of its own. Packets handed on are not measured, so they
    // do not enter the bit rate and frame rate.
    label(output, frame, utcTime());
    return output;
}

CMediaFrame CStreamDecRtp::makeOutput(const Frame& frame)
{
    // These streams carry their own ZVAV header, so they get no second envelope and are labelled
    // from the one they have.
    const bool isZvav = m_param.encodeType == EncodeType::ZvavVideo || m_param.encodeType == EncodeType::ZvavAudio;
    // Read once, so that the envelope and the label show the same time.
    const double utcSeconds = utcTime();
    std::optional<ZVAVFrameBuilder> envelope;
    if (destination() == PacketType::PrivateFrame && !isZvav)
        envelope = makeEnvelope(frame, utcSeconds);

    auto [output, body] = allocate(m_depacketiser.frameSize(frame), envelope ? &*envelope : nullptr);
    if (!output.valid())
        return {};
    m_depacketiser.copyFrame(frame, body);
    // L16 samples travel in network byte order, so the two bytes of each are swapped. An odd
    // length is logged, but the frame still goes out.
    if (m_param.encodeType == EncodeType::L16) {
        if (body.size() % 2 != 0)
            STREAM_LOG(Error, "data error, ret = %d, frame_len = %zu\n", -1, body.size());
        swapSampleBytes(body);
    }
    // Written last, when the body has its final bytes, so that nothing derived from the body can
    // be out of date.
    if (envelope)
        envelope->write({output.getBuffer(), output.size()});

    if (isZvav)
        labelFromZvavHeader(output);
    else
        label(output, frame, utcSeconds);
    measure(output);
    return output;
}

ZVAVFrameBuilder CStreamDecRtp::makeEnvelope(const Frame& frame, double utcSeconds) const
{
    // Until the frames tell the rate, the parameter sets may; the default serves where neither does.
    const int stated = m_depacketiser.track().cache.frameRate;
    // The field is one byte, so a stated rate of 30 is used while 300 gives way to the default.
    const bool statesRate = stated > 0 && stated <= UINT8_MAX;
    ZVAVFrameBuilder envelope =
        beginEnvelope(frame, utcSeconds, statesRate ? static_cast<uint8_t>(stated) : m_param.defaultFrameRate);
    envelope.setChannel(m_param.channel);
    envelope.setCodec(m_param.zvavCodec);
    envelope.setOmitChecksum(m_param.omitChecksum);
    // Inside a transport stream the codec is known from the stream itself, so it replaces the
    // configured one set above.
    if (m_param.encodeType == EncodeType::Mpeg2Ts) {
        const auto codec = zvavCodecOf(frame.codec);
        if (!codec)
            STREAM_LOG(Error, "do not support type: %d\n", static_cast<int>(frame.codec));
        envelope.setCodec(codec.value_or(kUnknownZvavCodec));
        envelope.setScanFlag(frame.progressive ? 0 : 1);
    }

    if (frame.kind == FrameKind::kAudio)
        describeAudio(envelope);
    else if (frame.kind == FrameKind::kAssist)
        envelope.setSubtype(m_depacketiser.track().assistSubtype);
    else if (FrameKind::isKeyPicture(frame.kind) && statistics().frameRateSoFar() <= 0 && !statesRate)
        Infra::printInfo("m_statis.m_frame_rate:%f invalid, frame_rate:%d \n",
                         static_cast<double>(statistics().frameRateSoFar()), m_param.defaultFrameRate);
    return envelope;
}

void CStreamDecRtp::describeAudio(ZVAVFrameBuilder& envelope) const
{
    envelope.setAudioExtra(m_param.defaultFrameRate, m_param.audioIndex);
    // For other encodings the entry chosen in SetParam describes the audio.
    if (m_param.encodeType != EncodeType::MpegAudio) {
        envelope.setAudio(m_audio.channels, m_audio.sampleRateCode);
        return;
    }
    // The SDP of MPEG audio gives the 90 kHz clock and nothing else.
    const StmpMpegAudio& found = m_depacketiser.track().mpegAudio;
    envelope.setAudio(found.channels, found.sampleRateCode);
    // This runs after makeEnvelope has set the configured codec, so layer 3 overrides it; the
    // other layers keep it.
    if (found.layer == 3)
        envelope.setCodec(kZvavMp3);
}

void CStreamDecRtp::labelFromZvavHeader(CMediaFrame& output)
{
    // When no header can be read, a default one is used, so the output still gets a kind and a
    // sequence number.
    const ZVAVFrameHeader header = parseZVAVHeader(output.bytes()).value_or(ZVAVFrameHeader{});
    m_zvavClock.stamp(header, output);
    output.setFrameType(kindOf(header));
    // The number comes from the header, and m_sequence is not advanced on this path.
    output.setSequence(static_cast<int>(header.sequence));
}

double CStreamDecRtp::utcTime() const
{
    const uint32_t ntpSeconds = m_depacketiser.absoluteTime();
    // Zero stands for no absolute time yet, and the local clock serves instead. NTP counts from
    // 1900, so 3913056000 becomes 1704067200 after taking off 2208988800.
    return ntpSeconds != 0 ? ntpSeconds - kNtpSecondsBefore1970 : utcNow();
}

} // namespace Zarvo::StreamSvr
