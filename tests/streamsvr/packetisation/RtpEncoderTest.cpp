/*
 * Frames go through the RTP encoding parser, and its packets are compared with hand-written bytes,
 * decoded by ffmpeg, or sent back through the decoder. A new encoder starts at sequence number 100
 * and timestamp 1000, which the expected packets take as given, and goes on counting through later
 * frames and parameter changes. The table of parser pairs and the frame statistics, which need no
 * packets, are tested first; the round trips come last.
 */
#include "ParserTools.h"

#include "mediabase/Adts.h"
#include "streamsvr/packetisation/FrameStatistics.h"
#include "streamsvr/packetisation/RtpPacket.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>

#include <cmath>

namespace Zarvo::Test {
namespace {

using namespace MediaBase;
using namespace StreamSvr;
using testing::ElementsAre;

// A new encoder for each call, so the expected numbers do not depend on earlier cases.
Packets encode(EncodeType type, const Frames& frames, int clockRate = 90000)
{
    return bytesOf(convert(*rtpEncoder(senderState(type, clockRate)), frames));
}

/// `head`, filled up to `size` with bytes that make no start code.
Bytes padded(std::string_view head, size_t size)
{
    Bytes bytes = fromHex(head);
    // Sets the exact size, so a head that is longer than `size` would be cut.
    bytes.resize(size, 0x55);
    return bytes;
}

Bytes zvavFrame(ZVAVFrameHeader header, ByteView body)
{
    Bytes frame;
    ByteWriter out(frame);
    writeZVAVFrame(out, header, {}, body);
    return frame;
}

// Tries 100 pairs and notes each that gives a parser as source and destination digit: "15" is
// source 1 to destination 5. A new conversion has to be added to the expected list.
TEST(StreamParser, IsMadeOnlyForThePairsThatItConverts)
{
    std::string made;
    for (int source = 0; source < 10; ++source) {
        for (int destination = 0; destination < 10; ++destination) {
            if (TRefPtr<CStreamParser> parser; createStreamParser(parser, PacketType{source}, PacketType{destination}))
                made += std::to_string(10 * source + destination) + " ";
        }
    }
    EXPECT_EQ(made, "11 15 16 21 25 26 71 72 73 78 ");
    // The parser in the loop is released with its scope, so none may be left. This has to be read
    // before the next line makes another.
    EXPECT_EQ(CStreamParser::liveCount(), 0);
    EXPECT_EQ(rtpDecoder({})->SetParam(TsOutputParam{}), ParserResult::Unsupported);
}

// Frames 80 ms apart are 12.5 a second. A window closes after 13 frames, 1040 ms; it reads 12 and
// hands the half on, so that the next reads 13.
TEST(FrameStatistics, CarriesFractionsOfTheRateOnAndSkipsWindowsWithGaps)
{
    FrameStatistics statistics;
    std::vector<int> rates;
    for (int i = 0; i <= 26; ++i) {
        statistics.update(80 * i, i, 100);
        if (i % 13 == 0)
            rates.push_back(static_cast<int>(statistics.frameRate()));
    }
    EXPECT_THAT(rates, ElementsAre(0, 12, 13));
    // Both time and number jump here. The bit rate must stay that of the last full window, 12.5
    // frames * 100 bytes * 8 = 10000.
    statistics.update(60000, 500, 100);
    EXPECT_EQ(statistics.bitRate(), 10000);
}

TEST(FrameStatistics, CountsFramesThatShareATimeOnce)
{
    // 25 a second from a sender that gives the two pictures shown before its first one that one's time.
    FrameStatistics statistics;
    // Frames 0, 1 and 2 share the time 0 and frame 27 is at 25 * 40 = 1000 ms. Counting each frame
    // would give 27 for that second instead of 25.
    for (int i = 0; i <= 27; ++i)
        statistics.update(40 * std::max(i - 2, 0), i, 100);
    EXPECT_EQ(statistics.frameRate(), 25);
}

TEST(FrameStatistics, MeasuresPicturesTimedInTheOrderShown)
{
    // Two B pictures behind each reference picture, sent in the order decoded and timed as shown, in whole
    // milliseconds: 0, 3, 1, 2, 6, 4, 5... Each second reads the rate, or at 30000/1001 a whole rate next to it; before
    // the first has passed, the frames so far tell it.
    for (const double rate : {25.0, 30000.0 / 1001, 60.0}) {
        FrameStatistics statistics;
        std::vector<float> rates;
        // Read where a reference picture is due, as a key picture's header is made: halfway through the first
        // second, and in each second after it.
        std::vector<double> due = {rate / 2, rate + 10, 2 * rate + 10, 3 * rate + 10};
        for (int decoded = 0; decoded < static_cast<int>(4 * rate); ++decoded) {
            // Turns the decoding position into the position shown: 0, 1, 2, 3, 4 become 0, 3, 1,
            // 2, 6.
            const int shown = decoded % 3 == 1 ? decoded + 2 : std::max(decoded - 1, 0);
            statistics.update(static_cast<uint64_t>(shown * 1000 / rate), decoded, 100);
            // Reads at the first multiple of three at or after the due point. At 25 a second,
            // 12.5, 35, 60 and 85 become 15, 36, 60 and 87.
            if (decoded % 3 == 0 && !due.empty() && decoded >= due.front()) {
                rates.push_back(statistics.frameRateSoFar());
                due.erase(due.begin());
            }
        }
        ASSERT_EQ(rates.size(), 4U);
        // Rounded down, the rate may be less than 1 away, so 29.97 accepts 29 and 30 but 25
        // accepts only 25.
        for (const float each : rates)
            EXPECT_LT(std::abs(std::floor(each) - rate), 1) << rate << ": " << testing::PrintToString(rates);
    }
}

// The H.264 frames go in with their ZVAV envelopes and the others as bare pictures; ffmpeg can
// decode the former only if the envelope is not sent along.
TEST(RtpEncoder, SendsVideoThatFfmpegDecodes)
{
    Frames wrapped;
    const VideoOptions fourSlices = {.encoderArguments = "-slices 4"};
    for (const Bytes& frame : zvavFrames({.video = fourSlices}))
        wrapped.push_back(frameOf(frame, 'P', 40 * wrapped.size()));
    EXPECT_EQ(md5sOfRtp(encode(EncodeType::H264, wrapped), "video", "a=rtpmap:96 H264/90000\n"),
              pictureMd5s(videoFixture(fourSlices)));

    const std::string h265 = videoFixture({.codec = VideoCodec::H265});
    EXPECT_EQ(md5sOfRtp(encode(EncodeType::H265, picturesOf(h265)), "video", "a=rtpmap:96 H265/90000\n"),
              pictureMd5s(h265));

    const std::string jpeg = videoFixture({.codec = VideoCodec::Jpeg, .frames = 5});
    EXPECT_EQ(md5sOfRtp(encode(EncodeType::Jpeg, picturesOf(jpeg)), "video", "a=rtpmap:96 JPEG/90000\n"),
              pictureMd5s(jpeg));
}

TEST(RtpEncoder, SendsAacThatFfmpegDecodes)
{
    const std::string source = toneFixture("adts", 44100, 1);
    Frames frames;
    // Times are whole milliseconds, rounded down from 1024 samples a unit, as a caller would have
    // them.
    for (const MediaPacket& unit : packetsOf(source))
        frames.push_back(frameOf(unit.data, 'A', frames.size() * 1024 * 1000 / 44100));
    // ffmpeg learns the format from these lines alone, so they must fit the tone: 1208 states
    // AAC-LC, 44100 Hz and one channel.
    EXPECT_EQ(md5sOfRtp(encode(EncodeType::Aac, frames, 44100), "audio",
                        "a=rtpmap:96 MPEG4-GENERIC/44100/1\n"
                        "a=fmtp:96 mode=AAC-hbr;sizelength=13;indexlength=3;indexdeltalength=3;config=1208\n"),
              audioMd5s(source));
}

// A payload holds up to 1440 bytes, and the cases lie on both sides of that. An H.264 unit of 1440
// goes out whole. One of 1441 loses its header byte to the fragment headers, and the other 1440
// are sent as 1438 and 2, each behind two bytes: payloads of 1440 and 4.
TEST(RtpEncoder, CutsAtThePayloadLimitWithEachFormatsHeaders)
{
    const Bytes adts = joined({copyOf(makeAdtsHeader({}, 1441)), Bytes(1441, 0x55)});
    // The limit includes the format's header in most rows: MPEG audio has 4 + 1436 bytes, and then
    // the offset 059c = 1436. For AAC the four bytes of unit header come on top, 1444, and 2d08 >>
    // 3 is the full size of 1441 in both pieces. Transport stream is cut at 7 * 188 = 1316. The
    // JPEG size is rounded up to blocks of 8: 324 gives 41, 0x29, and 250 gives 32, 0x20.
    const struct {
        EncodeType type;
        Bytes frame;
        // Payloads without RTP headers. H.264 is cut at three-byte start codes, so the extra zero
        // of a longer code stays with the unit before it, and from the first slice on the rest
        // stays together.
        Packets payloads;
    } cases[] = {
        {EncodeType::H264, padded("000001 65", 3 + 1440), {padded("65", 1440)}},
        {EncodeType::H264, padded("000001 65", 3 + 1441), {padded("7c 85", 1440), padded("7c 45", 4)}},
        {EncodeType::H264,
         fromHex("00000001 6742 00000001 68ce 000001 6588 000001 6533"),
         {fromHex("6742 00"), fromHex("68ce"), fromHex("6588 000001 6533")}},
        {EncodeType::H264Svc, fromHex("000001 74c0 000001 7480"), {fromHex("74c0 000001 7480")}},
        {EncodeType::H265,
         padded("000001 2601", 3 + 3000),
         {padded("6201 93", 1440), padded("6201 13", 1440), padded("6201 53", 127)}},
        {EncodeType::Mpeg4, fromHex("000001b0 01 000001b6 10"), {fromHex("000001b6 10")}},
        // 324 x 250 in 4:2:2, with restarts and a single table.
        {EncodeType::Jpeg,
         joined({padded("ffd8 ffdb 0043 00", 7 + 64), fromHex("ffc0 0011 08 00fa 0144 03 012100 021100 031100"),
                 fromHex("ffff ffdd 0004 0015  ffda 0002  01 ffd9")}),
         {joined({padded("00 000000 40 ff 29 20  0015 ffff  00 00 0080", 16 + 128), fromHex("01 ffd9")})}},
        {EncodeType::Mpeg2Ts, padded("", 1317), {padded("", 1316), padded("", 1)}},
        {EncodeType::AssistFrame,
         zvavFrame({.type = ZVAVFrameType::Assist, .subtype = 6}, padded("", 1433)),
         {padded("06 00000000000000", 1440), padded("", 1)}},
        {EncodeType::MpegAudio, padded("", 1437), {padded("0000 0000", 1440), padded("0000 059c", 5)}},
        {EncodeType::Aac, adts, {padded("0010 2d08", 1444), padded("0010 2d08", 5)}},
        {EncodeType::L16, fromHex("0102 0304"), {fromHex("0201 0403")}},
    };
    for (const auto& each : cases) {
        // Numbers rise from 100, the timestamp stays, and the last payload alone has the marker.
        Packets expected;
        for (const Bytes& payload : each.payloads)
            expected.push_back(rtpPacket(100 + expected.size(), 1000, &payload == &each.payloads.back(), payload));
        const CMediaFrame frame = frameOf(each.frame, isAudio(each.type) ? 'A' : 'P');
        EXPECT_EQ(encode(each.type, {frame}), expected) << static_cast<int>(each.type);
        // The encoder must not write into the caller's frame. L16 is the case to watch, since its
        // bytes are swapped for sending.
        EXPECT_EQ(copyOf(frame.bytes()), each.frame);
    }
}

// Pieces of sampled sound advance the timestamp by the samples sent before them; pieces of one
// coded frame share its time.
TEST(RtpEncoder, GivesEachPacketOfSoundTheTimeOfItsFirstSample)
{
    // MPEG-2 layer II of 16 kHz at 64 kbit/s, and MPEG-1 layer III of 32 kHz at 320 kbit/s, both mono.
    const Bytes lowRate = padded("fff588c0", 576);
    const Bytes large = padded("fffbe8c0", 1440);
    // Two channels of 16 bits take 4 bytes a tick, so 1440 bytes are 360 ticks and the second
    // packet has 1360.
    const RtpSenderState stereo = [] {
        RtpSenderState state = senderState(EncodeType::L16, 16000);
        state.channels = 2;
        return state;
    }();
    // Bits per sample turn bytes into ticks: at 5 bits 1440 * 8 / 5 = 2304, and with two channels
    // of 8 bits 1440 / 2 = 720. Zero means a codec of frames, whose samples cannot be counted from
    // bytes.
    const auto sampled = [](int bitsPerSample, int channels) {
        RtpSenderState state = senderState(EncodeType::OtherAudio, 8000);
        state.bitsPerSample = bitsPerSample;
        state.channels = channels;
        return state;
    };
    const struct {
        RtpSenderState sender;
        Bytes frame;
        std::vector<std::pair<uint32_t, size_t>> packets; ///< Time stamp and payload size.
    } cases[] = {
        // Whole frames while they fit, each packet timed by its first: 1152 samples are 6480 ticks of 90 kHz.
        {senderState(EncodeType::MpegAudio), joined({lowRate, lowRate, lowRate}), {{1000, 4 + 1152}, {13960, 4 + 576}}},
        // A frame too large for a packet keeps its time in each of its pieces.
        {senderState(EncodeType::MpegAudio), joined({large, lowRate}), {{1000, 1440}, {1000, 8}, {4240, 4 + 576}}},
        {stereo, Bytes(1500), {{1000, 1440}, {1360, 60}}},
        // G.711 in stereo, G.726 at 40 kbit/s.
        {sampled(8, 2), Bytes(3000), {{1000, 1440}, {1720, 1440}, {2440, 120}}},
        {sampled(5, 1), Bytes(1500), {{1000, 1440}, {3304, 60}}},
        // A codec of frames is cut only where a frame is too large, and each piece keeps its time.
        {sampled(0, 1), Bytes(1500), {{1000, 1440}, {1000, 60}}},
        // AMR at 12.2 kbit/s, then a frame of silence: each goes alone behind a request and a table of one entry.
        {senderState(EncodeType::Amr, 8000), joined({padded("3c", 32), padded("44", 6)}), {{1000, 33}, {1160, 7}}},
    };
    for (const auto& each : cases) {
        std::vector<std::pair<uint32_t, size_t>> packets;
        for (const Bytes& packet : bytesOf(convert(*rtpEncoder(each.sender), {frameOf(each.frame, 'A')}))) {
            const auto rtp = parseRtpPacket(packet);
            packets.emplace_back(rtp->timestamp, rtp->payload.size());
        }
        EXPECT_EQ(packets, each.packets) << static_cast<int>(each.sender.encodeType);
    }
}

// Envelopes that are empty or cut short, a unit without a start code and a start code without a
// unit, an ADTS header with no sound behind it, and half a sample of L16 are among the cases. Each
// must fail and leave nothing to fetch.
TEST(RtpEncoder, RefusesFramesThatItCannotCut)
{
    const Bytes zvav = zvavFrame({.type = ZVAVFrameType::Audio}, {});
    const std::pair<EncodeType, Bytes> cases[] = {
        {EncodeType::OtherAudio, zvav},
        {EncodeType::OtherAudio, {zvav.begin(), zvav.end() - 1}},
        {EncodeType::OtherAudio, {zvav.begin(), zvav.begin() + 10}},
        {EncodeType::H264, fromHex("65 88 84 21")},
        {EncodeType::H265, fromHex("000001")},
        {EncodeType::Aac, fromHex("fff1 5040 00ff fc")},
        {EncodeType::L16, fromHex("010203")},
        {EncodeType::Jpeg, fromHex("ffd8 ffdb 0043 00")},
        {EncodeType::Mpeg1Audio, fromHex("01")},
        // An AMR frame of 12.2 kbit/s that lacks its last byte.
        {EncodeType::Amr, padded("3c", 31)},
    };
    for (const auto& [type, frame] : cases) {
        const Parser encoder = rtpEncoder(senderState(type));
        EXPECT_EQ(encoder->InputFrame(frameOf(frame, 'A')), ParserResult::Failed) << testing::PrintToString(frame);
        EXPECT_FALSE(encoder->OutputFrame().valid());
    }
    // An empty frame is no failure, but has an answer of its own.
    EXPECT_EQ(rtpEncoder(senderState(EncodeType::H264))->InputFrame({}), ParserResult::NoData);
}

// Timestamps come from the distance to the first frame and not from summed steps: 10 s are 441000
// ticks, and going back to 9990 ms gives 440559, each on top of 1000.
TEST(RtpEncoder, TimesByTheExactClockAndReportsWhereItStands)
{
    const Parser encoder = rtpEncoder(senderState(EncodeType::OtherAudio, 44100));
    const auto timestampAt = [&](uint64_t timeMs) {
        // 1500 bytes make two packets, and at(1) reads the second, which still has the time of its
        // frame.
        const Packets packets = bytesOf(convert(*encoder, {frameOf(Bytes(1500), 'A', timeMs)}));
        return parseRtpPacket(packets.at(1))->timestamp;
    };
    EXPECT_EQ(timestampAt(0), 1000U);
    EXPECT_EQ(timestampAt(10000), 442000U);
    EXPECT_EQ(timestampAt(9990), 441559U);

    RtpSenderState state;
    encoder->GetParam(state);
    // Three frames of two packets each have moved the number from 100 to 106.
    EXPECT_EQ(std::tuple(state.sequence, state.timestamp, state.ssrc), std::tuple(106, 441559U, 1U));
    // Sets a new base: the next frame takes the stored timestamp, however far its own time has
    // moved.
    encoder->SetParam(state);
    EXPECT_EQ(timestampAt(500000), 441559U);

    StreamStatistics statistics;
    encoder->GetStatis(statistics);
    // Four frames of two packets and 1500 bytes. The counters outlast SetParam() and leave the
    // headers out.
    EXPECT_EQ(std::pair(statistics.packetsSent, statistics.octetsSent), std::pair(8U, 6000U));
}

// The prefix length covers header, extension and payload: 12 + 16 + 1 = 29, 0x1d. The frame's
// kind, 2, is in the last word of the extension that the encoder makes itself.
TEST(RtpEncoder, InterleavesPacketsWithTheirExtensions)
{
    RtpSenderState state = senderState(EncodeType::ApplicationData);
    const Parser encoder = rtpEncoder(state);
    encoder->SetParam(InterleaveParam{.enabled = true, .channel = 2});
    EXPECT_THAT(
        bytesOf(convert(*encoder, {frameOf(Bytes{7}, 2)})),
        ElementsAre(fromHex("24 02 001d  90 e0 0064 000003e8 00000001  abac 0003 00000000 00000000 0000 0002  07")));

    // A number set while the encoder is running is not taken up: the packets go on with 0x65, 101.
    // The extension is, and is sent just as given.
    state.sequence = 9;
    state.extension = {0xAB, 0xAC, 0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 0x80, 9, 0, 0};
    encoder->SetParam(state);
    // With wholeFrame, the two packets of the frame come out joined in one buffer, each with its
    // own prefix.
    encoder->SetParam(InterleaveParam{.enabled = true, .channel = 2, .wholeFrame = true});
    const std::string rest = "000003e8 00000001  abac 0003 01020304 05060708 8009 0000";
    EXPECT_THAT(bytesOf(convert(*encoder, {frameOf(padded("", 1441), 'P')})),
                ElementsAre(joined({padded("24 02 05bc  90 60 0065" + rest, 32 + 1440),
                                    padded("24 02 001d  90 e0 0066" + rest, 32 + 1)})));
}

TEST(RtpRoundTrip, KeepsWholeZvavFramesWithTheirPadding)
{
    for (const EncodeType type : {EncodeType::ZvavVideo, EncodeType::ZvavAudio}) {
        Packets source = zvavFrames({.alaw = noise(16000)});
        // Removes the other medium: a frame goes if it is video when audio is wanted, or the
        // reverse.
        std::erase_if(source, [&](const Bytes& frame) { return parseZVAVHeader(frame)->isVideo() == isAudio(type); });
        // Five bytes behind the end of the envelope, which have to survive the trip as well.
        source[0].resize(source[0].size() + 5);
        Frames frames;
        for (const Bytes& frame : source)
            frames.push_back(frameOf(frame, isAudio(type) ? 'A' : 'P', 40 * frames.size()));
        RtpSenderState state = senderState(isAudio(type) ? EncodeType::OtherAudio : EncodeType::H264);
        state.wholeFrames = true;

        const Frames received = convert(*rtpDecoder(decodeParam(type)), convert(*rtpEncoder(state), frames));
        ASSERT_TRUE(bytesOf(received) == source);
        EXPECT_EQ(kindsOf(received).substr(0, 2), isAudio(type) ? "AA" : "IP");
        // The number comes from the envelope and not from the RTP header, which starts at 100.
        EXPECT_EQ(received[3].getSequence(), static_cast<int>(parseZVAVHeader(source[3])->sequence));
    }
}

// The envelope counts milliseconds in 16 bits. From 65500 to 44 is 80 forward over the wrap, and
// to 4 is 40 back, as for a B picture. From 4 to 40044 is forward again, though the way back,
// 25496, would be shorter.
TEST(RtpRoundTrip, TimesWholeZvavFramesAcrossTheWrapAndBackToABPicture)
{
    Packets packets;
    for (const uint16_t milliseconds : {65500, 44, 4, 40044}) {
        const Bytes frame = zvavFrame({.type = ZVAVFrameType::PFrame, .timestamp = milliseconds}, Bytes{1});
        packets.push_back(rtpPacket(packets.size(), 0, true, frame));
    }
    // The RTP timestamps are all 0, so the times can only come from the envelopes. They are
    // compared with the first, whose own value is left open.
    const auto times = timesOf(convert(*rtpDecoder(decodeParam(EncodeType::ZvavVideo)), packets));
    EXPECT_THAT(times, ElementsAre(times.at(0), times[0] + 80, times[0] + 40, times[0] + 40080));
}

// The body of 3000 bytes needs several packets. An assist payload carries the subtype 6 in its
// header; application data does not, and comes back as 13.
TEST(RtpRoundTrip, KeepsAssistFramesAndTheirSubtype)
{
    const Bytes body = noise(3000);
    const Frames sent = {frameOf(zvavFrame({.type = ZVAVFrameType::Assist, .subtype = 6}, body), 'W')};
    for (const auto& [type, subtype] :
         {std::pair(EncodeType::AssistFrame, 6), std::pair(EncodeType::ApplicationData, 13)}) {
        const Frames received = convert(*rtpDecoder(decodeParam(type)), encode(type, sent));
        ASSERT_EQ(kindsOf(received), "W");
        EXPECT_EQ(bodiesOf(received)[0], body);
        EXPECT_EQ(parseZVAVHeader(received[0].bytes())->subtype, subtype);
    }
}

TEST(RtpRoundTrip, KeepsMpeg4WhoseConfigurationIsOnlyInTheSdp)
{
    const std::string source = videoFixture({.codec = VideoCodec::Mpeg4});
    const Frames pictures = picturesOf(source);
    const ByteView first = pictures[0].bytes();
    RtpDecodeParam param = decodeParam(EncodeType::Mpeg4);
    // Takes what stands before the group header as the configuration. The encoder sends none of
    // it, so the decoder has to put it back.
    param.config = {first.begin(), std::ranges::search(first, fromHex("000001b3")).begin()};

    const Frames received = convert(*rtpDecoder(param), encode(EncodeType::Mpeg4, pictures));
    EXPECT_EQ(pictureMd5s(joined(bodiesOf(received)), VideoCodec::Mpeg4), pictureMd5s(source));
}

TEST(RtpRoundTrip, KeepsJpegOfAnyShapeAlsoUnderTheReplayExtension)
{
    // A width of 2560 is 320 blocks, too many for the single byte of the JPEG header. The other
    // shapes have one table, and restart intervals from slice threads.
    const VideoOptions cases[] = {
        {.codec = VideoCodec::Jpeg, .width = 2560, .height = 32, .frames = 1},
        {.codec = VideoCodec::Jpeg, .frames = 1, .encoderArguments = "-force_duplicated_matrix 0"},
        {.codec = VideoCodec::Jpeg, .frames = 1, .encoderArguments = "-threads 3 -thread_type slice"}, // restarts
    };
    for (const VideoOptions& options : cases) {
        const std::string source = videoFixture(options);
        // The second round puts an extension before the payload, and the decoder must rebuild the
        // same picture in spite of it.
        for (const bool replay : {false, true}) {
            RtpSenderState state = senderState(EncodeType::Jpeg);
            const Parser encoder = rtpEncoder(state);
            if (replay) {
                state.extension = {0xAB, 0xAC, 0, 3, 0xFF, 0xC0};
                encoder->SetParam(state);
            }
            const Frames received =
                convert(*rtpDecoder(decodeParam(EncodeType::Jpeg)), convert(*encoder, picturesOf(source)));
            EXPECT_EQ(pictureMd5s(joined(bodiesOf(received)), VideoCodec::Jpeg), pictureMd5s(source))
                << options.encoderArguments;
        }
    }
}

} // namespace
} // namespace Zarvo::Test
