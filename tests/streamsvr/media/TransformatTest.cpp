/*
 * Runs media converters on hand-made frames and on a four-second clip, then checks result codes,
 * exact bytes or what ffmpeg decodes from the output. Frames go in through inputFrame, and the
 * local convert drains outputFrame after an input that reports readiness. Converters from
 * createRegisteredTransformat get a session description through setParameter before they take
 * frames, while those from createServerTransformat run without one. Round trips feed the output of
 * one converter to another that works in the opposite direction.
 */
#include "mediabase/ByteReader.h"
#include "streamsvr/media/SessionRig.h"
#include "streamsvr/media/transformat/ServerTransformat.h"
#include "streamsvr/media/transformat/StreamParseCreater.h"
#include "streamsvr/packetisation/RtpPacket.h"
#include "support/Files.h"
#include "support/ZvavClip.h"

namespace Zarvo::StreamSvr {
namespace {

using MediaBase::ZVAVFrameType;
using enum SessionPacketType;

CMediaFrame zvavFrame(const MediaBase::ZVAVFrameHeader& header, ByteView body, ByteView extensions = {})
{
    Bytes bytes;
    MediaBase::ByteWriter out(bytes);
    writeZVAVFrame(out, header, extensions, body);
    return CMediaFrame::copyOf(bytes);
}

// Inputs that fail and inputs that merely give nothing yet are skipped alike, so a refusal shows
// only as a missing output. One input can yield several outputs, hence the inner loop runs until
// outputFrame returns something other than 0.
Frames convert(ITransformat& transformat, int index, std::span<const CMediaFrame> inputs)
{
    Frames outputs;
    for (const CMediaFrame& input : inputs) {
        if (transformat.inputFrame(index, input) != ITransformat::kOutputReady)
            continue;
        for (CMediaFrame output; transformat.outputFrame(index, output) == 0;)
            outputs.push_back(output);
    }
    return outputs;
}

/// The packets in runs of them.
Frames split(const Frames& runs)
{
    Frames packets;
    for (const CMediaFrame& run : runs) {
        // Four bytes stand before a packet: two that are skipped here and a big-endian length, so
        // a length of 00 64 is followed by 100 bytes of packet.
        for (MediaBase::ByteReader in(run.bytes()); !in.atEnd();) {
            in.skip(2);
            packets.push_back(CMediaFrame::copyOf(in.bytes(in.be16())));
        }
    }
    return packets;
}

TransformatPtr configured(SessionPacketType source, SessionPacketType destination, const StreamEventInfo& description)
{
    startLibrary();
    TransformatPtr transformat = createRegisteredTransformat(source, destination);
    EXPECT_EQ(transformat->setParameter(description), 0);
    return transformat;
}

TEST(Transformat, RefusesWhatItCannotConvert)
{
    const TransformatPtr toRtp = configured(Zvav, Rtp, {kSdp, 0});
    EXPECT_EQ(toRtp->inputFrame(9, CMediaFrame(10)), -1);
    EXPECT_EQ(toRtp->inputFrame(kVideo, {}), -1);
    EXPECT_EQ(toRtp->inputFrame(kTalk, CMediaFrame(10)), 0);
    EXPECT_EQ(toRtp->setTrack(-1, 0), -1);
    EXPECT_EQ(toRtp->setParameter({"v=0\r\n", 0}), -1);
    // Unsupported conversions are refused at different points: Ts to Rtp gives no converter at
    // all, whereas the next two give one whose setParameter fails.
    EXPECT_EQ(createRegisteredTransformat(Ts, Rtp), nullptr);
    EXPECT_EQ(createRegisteredTransformat(Rtp, Rtp)->setParameter(peerDescription()), -1);
    EXPECT_EQ(createRegisteredTransformat(Zvav, RawPayload)->setParameter({kSdp, 0}), -1);
    EXPECT_EQ(createServerTransformat(Rtp, Zvav), nullptr);
}

TEST(Transformat, MakesTransportStreamsThatFfmpegDecodes)
{
    const Clip clip;
    const auto expected = Zarvo::Test::pictureMd5s(Zarvo::Test::videoFixture({.frames = 4 * kFramesPerSecond}));
    const std::string videoOnly = kSdp.substr(0, kSdp.find("m=audio"));
    for (const SessionPacketType type : {Ts, TsOverRtp}) {
        const Frames outputs = convert(*configured(Zvav, type, {videoOnly, 0}), kVideo, clip.video);
        Bytes stream;
        // Ts output is the stream itself. TsOverRtp output is first cut into packets, whose
        // payloads joined in order give the stream; 33 is the static RTP payload type for it.
        for (const CMediaFrame& output : type == Ts ? outputs : split(outputs)) {
            const auto packet = type == Ts ? std::nullopt : parseRtpPacket(output.bytes());
            EXPECT_TRUE(type == Ts || packet.value().payloadType == 33);
            append(stream, packet ? packet->payload : output.bytes());
        }
        const Zarvo::Test::TempDir folder;
        EXPECT_EQ(Zarvo::Test::pictureMd5s(folder.write("clip.ts", stream)), expected);
    }
}

TEST(Transformat, WholeFramesOfAnApplicationTrackSurviveRtp)
{
    StreamEventInfo description("v=0\r\nm=application 0 RTP/AVP 100\r\na=control:trackID=0\r\n"
                                "a=rtpmap:100 stream-assist-frame/90000\r\na=recvonly\r\n",
                                0);
    const Frames sent = {zvavFrame({.type = ZVAVFrameType::Assist, .subtype = 6}, Bytes(3000, 7))};
    const Frames packets = split(convert(*configured(Zvav, ZvavOverRtp, description), 0, sent));
    description.kind = kSelectMediaByOrder;
    const Frames received = convert(*configured(ZvavOverRtp, Zvav, description), 0, packets);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(copyOf(received[0].bytes()), copyOf(sent[0].bytes()));
}

TEST(Transformat, LeavesTheChecksumRecordOutWhenAsked)
{
    const Frames sent = {zvavFrame({.type = ZVAVFrameType::Audio}, Bytes(160, 7))};
    const Frames packets = convert(*configured(Zvav, Rtp, {kSdp, 0}), kAudio, sent);
    // Option 0 gives 16 bytes of extensions and option 1 gives 8. The difference is the eight-byte
    // record with the sum of the body, and the body has to match either way.
    for (const auto& [option, extensionLength] : {std::pair(0, 16), std::pair(1, 8)}) {
        const TransformatPtr transformat = createRegisteredTransformat(Rtp, Zvav);
        transformat->setOption(kOptionSumVerify, option);
        ASSERT_EQ(transformat->setParameter(peerDescription()), 0);
        const Frames received = convert(*transformat, kAudio, packets);
        EXPECT_EQ(MediaBase::parseZVAVHeader(received.at(0).bytes()).value().extensionLength, extensionLength);
        EXPECT_EQ(bodiesOf(received), bodiesOf(sent));
    }
}

TEST(Transformat, SendsNothingThatTheAdapterCouldNotEncrypt)
{
    const TransformatPtr transformat = configured(Zvav, ZvavOverRtp, {kSdp, 0});
    const auto adapter = std::make_shared<ScramblingAdapter>();
    adapter->failing = true;
    transformat->setMediaAdapter(adapter);
    EXPECT_EQ(transformat->inputFrame(kAudio, zvavFrame({.type = ZVAVFrameType::Audio}, Bytes(8))), -1);
}

TEST(ServerTransformat, PutsTheFramingBeforeTheLatestFrame)
{
    const TransformatPtr transformat = createServerTransformat(Zvav, ZvavInterleaved);
    transformat->inputFrame(3, zvavFrame({.type = ZVAVFrameType::Audio}, Bytes(5)));
    // Nothing is fetched between the two inputs, so this frame replaces the audio frame. It is
    // 1000 bytes long: 968 of body and 32 of header and trailer.
    transformat->inputFrame(3, zvavFrame({.type = ZVAVFrameType::Assist, .subtype = 5, .sequence = 77}, Bytes(968)));
    CMediaFrame out;
    EXPECT_EQ(transformat->outputFrame(8, out), -1);
    ASSERT_EQ(transformat->outputFrame(3, out), 0);
    // A dollar sign, channel 6 (twice the track index), then the length in four big-endian bytes:
    // 0x3E8 is 1000. The framing sits in the extra data, apart from the frame's own bytes.
    EXPECT_EQ(copyOf(out.getExtraData().view()), (Bytes{0x24, 6, 0, 0, 3, 0xE8}));
    EXPECT_EQ(out.frame_type(), 'X');
    EXPECT_EQ(out.getSequence(), 77);
    EXPECT_EQ(transformat->outputFrame(3, out), -1);
}

TEST(ServerTransformat, RestoresTimesAcrossTheWrapOfTheStampAndBackToABPicture)
{
    const uint32_t date = MediaBase::ZVAVDateTime{2024, 5, 17, 10, 0, 0}.pack();
    const Frames inputs = {
        CMediaFrame::copyOf(Bytes{'$', 0, 0, 0, 0, 32}),
        zvavFrame({.type = ZVAVFrameType::IFrame, .dateTime = date, .timestamp = 65000}, {}),
        CMediaFrame::copyOf(asBytes("ZVAV cut short")),
        zvavFrame({.type = ZVAVFrameType::PFrame, .dateTime = date, .timestamp = 200}, {}),
        zvavFrame({.type = ZVAVFrameType::PFrame, .dateTime = date, .timestamp = 120}, {}),
    };
    const Frames outputs = convert(*createServerTransformat(ZvavInterleaved, Zvav), 0, inputs);
    ASSERT_EQ(outputs.size(), 3);
    const uint64_t seconds = Infra::CTime(2024, 5, 17, 10, 0, 0).makeTime();
    EXPECT_EQ(outputs[0].getUtcTime(), seconds);
    EXPECT_EQ(outputs[0].getTimestamp(), seconds * 1000 + 65000);
    // The stamp wraps at 65536, so going from 65000 to 200 is a step of 536 + 200 = 736 ms. The
    // third stamp, 120, is 80 ms before the second and has to be read as a step back, which gives
    // 656, not as another wrap.
    EXPECT_EQ(outputs[1].getTimestamp() - outputs[0].getTimestamp(), 736);
    EXPECT_EQ(outputs[2].getTimestamp() - outputs[0].getTimestamp(), 656);
}

TEST(ServerTransformat, StripsTheEnvelopeOfFramesThatHaveAWholeOne)
{
    const CMediaFrame whole = zvavFrame({}, asBytes("body"), Bytes(8));
    // 39 bytes are one short of the 24 of header, 8 of extensions and 8 of trailer that this frame
    // needs even without its body, so the piece gives no output. The last input has an empty body
    // and still comes out, as a frame of size 0.
    const Frames inputs = {whole, CMediaFrame::copyOf(whole.bytes().first(39)), zvavFrame({}, {})};
    const Frames outputs = convert(*createServerTransformat(Zvav, RawPayload), 0, inputs);
    ASSERT_EQ(outputs.size(), 2);
    EXPECT_EQ(asText(outputs[0].bytes()), "body");
    EXPECT_EQ(outputs[1].size(), 0);
}

} // namespace
} // namespace Zarvo::StreamSvr
