/*
 * Feeds RTP packets to the parser, some built by hand and some muxed by ffmpeg, and compares the
 * records that come out with the media that went in. RtpParser fixes the payload types when it is
 * built; then send wraps one payload in a header with a running sequence number, while receive
 * cuts a muxed file back into packets. Frames gather inside the parser between calls, so the order
 * of the sends, their marker bits and the shared sequence counter decide what a given call
 * returns.
 */
#include "Containers.h"
#include "mediabase/Adts.h"
#include "mediabase/ByteWriter.h"
#include "streamparser/containers/AssemblyBuffer.h"

#include <gtest/gtest.h>

#include <bit>

using namespace Zarvo;
using namespace Zarvo::StreamParser;
using namespace Zarvo::Test;

namespace {

constexpr uint8_t kVideo = 96;
constexpr uint8_t kAudio = 97;
constexpr uint8_t kMarker = 0x80;

class RtpParser : public Parser {
public:
    explicit RtpParser(ParserRtpParam param) : Parser(StreamType::Rtp)
    {
        // Set after the caller's fields, so a test names only the codec and options it needs, and
        // packets typed kVideo or kAudio match whatever it passes.
        param.payloadType = kVideo;
        param.audioPayloadType = kAudio;
        StreamParser_SetRtpParam(handle(), 0, &param, sizeof param);
    }

    /// The next packet in sequence; gives its records.
    std::vector<Record> send(uint8_t markerAndType, ByteView payload, uint32_t timestamp = 1)
    {
        Bytes packet{0x80, markerAndType};
        MediaBase::ByteWriter out(packet);
        // The counter moves on with every packet; a test that raises it by hand between two sends
        // makes a gap.
        out.be16(sequence++);
        out.be32(timestamp);
        out.be32(0x12345678);
        out.bytes(payload);
        return parse(packet);
    }

    /// What ffmpeg's RTP muxer makes of a file. It writes the packets end to end, so they are cut by their SSRC.
    std::vector<Record> receive(const std::string& arguments, uint8_t payloadType) const
    {
        // The SSRC 1381257283 is 0x52545043, which stands in the file as the letters RTPC. Callers
        // pass skip_rtcp because a control packet holds the SSRC at another offset, which would
        // shift the cuts.
        const Bytes file = readFile(fixture(
            arguments + " -c copy -payload_type " + std::to_string(payloadType) + " -ssrc 1381257283 -f rtp", "rtp"));
        std::vector<Record> records;
        for (size_t start = 0, end = 0; start < file.size(); start = end) {
            // The SSRC lies 8 bytes into a packet, so the next packet starts 8 bytes before the
            // next match; searching from start + 12 passes over this packet's own. When nothing is
            // found, npos loses to file.size() + 8, and the end becomes the file's size.
            end = std::min(asText(file).find("RTPC", start + 12), file.size() + 8) - 8;
            std::ranges::copy(parse(ByteView(file).subspan(start, end - start)), std::back_inserter(records));
        }
        return records;
    }

    // Starts just below the wrap: the packets go out as 65534, 65535, 0, 1, so a test with three
    // sends already shows that the wrap is no gap.
    uint16_t sequence = 65534;
};

// RTP carries a unit without its four-byte start code, which the parser puts back: the tests
// compare payloads with the full units.
ByteView bare(const Bytes& unit)
{
    return ByteView(unit).subspan(4);
}

} // namespace

TEST(RtpStream, GivesThePicturesThatFfmpegSent)
{
    // Packetization mode 0 allows no fragments, so the packet size has to be large enough for the
    // largest slice.
    const auto h264 = RtpParser({.encodeType = 2})
                          .receive("-i " + timedClip(VideoCodec::H264) +
                                       " -rtpflags h264_mode0+skip_rtcp -bsf h264_mp4toannexb -packetsize 30000",
                                   kVideo);
    expectShortClip(h264, VideoCodec::H264, 0);
    EXPECT_EQ(std::tuple(h264.at(5).info.encodeType, h264.at(5).info.timestamp), std::tuple(EncodeType::H264, 200));

    expectShortClip(RtpParser({.encodeType = 1})
                        .receive("-i " + shortClip(VideoCodec::Mpeg4) + " -rtpflags skip_rtcp -packetsize 500", kVideo),
                    VideoCodec::Mpeg4, 0);
}

TEST(RtpStream, GivesTheAudioThatFfmpegSent)
{
    const std::string alaw = toneFixture("alaw");
    expectAudio(RtpParser({.audioSampleRate = 8000, .audioEncodeType = 14})
                    .receive("-f alaw -ar 8000 -i " + alaw + " -rtpflags skip_rtcp -packetsize 500", kAudio),
                alaw, 0);

    for (const int rate : {12000, 44100}) {
        const std::string aac = toneFixture("adts", rate, 1);
        const auto records = RtpParser({.audioSampleRate = rate, .audioChannels = 1, .audioEncodeType = 26})
                                 .receive("-i " + fixture("-i " + aac + " -c copy", "m4a") +
                                              " -muxdelay 0 -rtpflags skip_rtcp -packetsize 1400",
                                          kAudio);
        // The muxer never sends its last frame.
        expectAudio(records, aac, packetsOf(aac).back().data.size());
        // The RTP clock runs at the sample rate and the record's timestamp in milliseconds: three
        // frames of 1024 samples make 3072000 / 44100 = 69 at 44100 Hz, rounded down, and 256 at
        // 12000 Hz.
        EXPECT_EQ(records.at(3).info.timestamp, 3 * 1024 * 1000 / rate);
    }
}

TEST(RtpStream, JoinsFragmentsAndKeepsMarkedParameterSetsForThePicture)
{
    const auto& [sps, pps, idr, inter] = h264Units();
    RtpParser parser({.encodeType = 4});
    parser.send(kVideo, bare(sps));
    EXPECT_TRUE(parser.send(kVideo | kMarker, bare(pps)).empty());
    // 7C marks a fragment and 85 the first one of a unit of type 5. The unit's own first byte is
    // left out, as the parser rebuilds it from these two: 0x60 | 5 = 0x65.
    parser.send(kVideo, concat({fromHex("7C 85"), bare(idr).subspan(1, 100)}));

    // A CSRC, an extension and padding surround the last fragment.
    const auto records = parser.parse(concat({fromHex("B1E0 0001 00000001 12345678 AAAAAAAA BEDE0001 BBBBBBBB 7C45"),
                                              bare(idr).subspan(101), fromHex("000003")}));
    // The hand-written packet has sequence number 1, right behind the 65534, 65535 and 0 of the
    // three sends. Its final 03 counts the padding bytes, itself included.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].payload, concat({sps, pps, idr}));
}

TEST(RtpStream, AGapCostsOneFrameOnlyWhenAskedTo)
{
    for (const int discard : {0, 1}) {
        RtpParser parser({.encodeType = 5, .discardFlag = discard});
        Numbers delivered;
        for (int frame = 1; frame <= 5; ++frame) {
            parser.send(kVideo, noise(10));
            // Skips a number between the two packets of frame 4 alone, so frame 5 follows on
            // without a gap.
            parser.sequence += frame == 4;
            for (const Record& record : parser.send(kVideo | kMarker, noise(10))) {
                EXPECT_EQ(std::tuple(record.info.frameType, record.payload.size()), std::tuple(FrameType::Data, 20u));
                delivered.push_back(record.info.sequence);
            }
        }
        // A dropped frame still uses up its record number, which is how a reader can see the loss:
        // 5 comes after 3.
        EXPECT_EQ(delivered, discard ? (Numbers{1, 2, 3, 5}) : (Numbers{1, 2, 3, 4, 5}));
    }
}

TEST(RtpStream, RefusesForeignPacketsAndLosesTheFrameOfAMalformedOne)
{
    // Without StreamParser_SetRtpParam even a well-formed packet is refused.
    EXPECT_EQ(Parser(StreamType::Rtp).input(fromHex("8000 0001 00000001 12345678 41")), kBadArgument);

    RtpParser parser({.encodeType = 4, .audioEncodeType = 26});
    // In turn: a header one byte short of 12, version 1 instead of 2, and payload type 98, which
    // is neither 96 nor 97.
    for (const char* hex :
         {"8060 0001 00000001 123456", "4060 0001 00000001 12345678 41", "8062 0001 00000001 12345678 41"})
        EXPECT_EQ(parser.input(fromHex(hex)), kBadArgument) << hex;

    const Bytes& slice = h264Units().inter;
    // An empty payload, and a fragment that lacks its second header byte. Each spoils the slice
    // sent before it, but the next marked slice comes out alone and whole.
    for (const char* payload : {"", "7C"}) {
        parser.send(kVideo, bare(slice));
        EXPECT_TRUE(parser.send(kVideo | kMarker, fromHex(payload)).empty());
        EXPECT_EQ(parser.send(kVideo | kMarker, bare(slice)).at(0).payload, slice);
    }
    // The first two bytes announce 16 bits of access unit headers, but only 8 follow.
    EXPECT_TRUE(parser.send(kAudio, fromHex("001000")).empty());
    EXPECT_TRUE(parser.send(kAudio, noise(MediaBase::kMaxAdtsFrameSize)).empty());
}

TEST(RtpStream, KeepsEveryParameterAndPutsThemInItsRecords)
{
    RtpParser parser({.encodeType = 3,
                      .audioSampleRate = 16000,
                      .audioChannels = 2,
                      .channelCount = 4,
                      .channelId = 3,
                      .discardFlag = 7,
                      .audioEncodeType = 22,
                      .deinterlace = 2,
                      .frameRate = 15});
    ParserRtpParam param;
    unsigned size = sizeof param;
    ASSERT_EQ(StreamParser_GetRtpParam(parser.handle(), 0, &param, &size), kOk);
    // The cast compiles only while the struct is exactly 48 bytes, and the list follows its field
    // order. The discard flag set as 7 reads back as 1.
    EXPECT_EQ((std::bit_cast<std::array<int32_t, 12>>(param)),
              (std::array{0, 3, 96, 16000, 2, 4, 3, 1, 97, 22, 2, 15}));

    const Info audio = parser.send(kAudio, noise(160)).at(0).info;
    EXPECT_EQ(std::tuple(audio.encodeType, audio.sampleRate, audio.channels, audio.ext96Values),
              std::tuple(EncodeType::G711U, 16000, 2, std::array<uint8_t, 2>{4, 3}));

    const Bytes jpeg = packetsOf(shortClip(VideoCodec::Jpeg)).at(0).data;
    // The marker alone does not release a JPEG: the first 30 bytes wait, and the next packet
    // completes them into one picture.
    EXPECT_TRUE(parser.send(kVideo | kMarker, ByteView(jpeg).first(30)).empty()) << "it has no frame header yet";
    const Record picture = parser.send(kVideo | kMarker, ByteView(jpeg).subspan(30)).at(0);
    EXPECT_EQ(picture.payload, jpeg);
    const Info& info = picture.info;
    EXPECT_EQ(
        std::tuple(info.frameSubType, info.width, info.height, info.frameRate, info.deinterlace, info.ext96Values[1]),
        std::tuple(FrameSubType::Jpeg, 160, 120, 15, 2, 3));
}

// Walking the waiting segments again at every marker would outlast the test's time limit by far.
TEST(RtpStream, WalksAJpegOnceWhereverItsPacketsAreCut)
{
    constexpr size_t kComments = 500'000;

    RtpParser parser({.encodeType = 3});
    const Bytes comment = fromHex("FFFE 0002");
    for (size_t i = 0; i < kComments; ++i)
        ASSERT_TRUE(parser.send(kVideo | kMarker, comment).empty());

    // The first segment hides what looks like a frame header.
    const Bytes jpeg = fromHex("FFD8 FFE1 000B FFC0 0011 08 0001 0001  FFC0 0011 08 0078 00A0");
    // In the first round the 500,000 empty comments of 4 bytes still wait, so the picture has
    // 2,000,000 + 24 bytes; in the second nothing waits and it has 24. Width 160 comes from the
    // real frame header, where the one hidden in the first segment would give 1.
    for (const size_t waiting : {kComments * comment.size(), size_t{0}}) {
        std::vector<Record> records;
        // Each send overwrites the records, so the check sees those of the last byte, which
        // completes the width.
        for (const uint8_t byte : jpeg)
            records = parser.send(kVideo | kMarker, Bytes{byte});
        EXPECT_EQ(std::tuple(records.at(0).payload.size(), records.at(0).info.width),
                  std::tuple(waiting + jpeg.size(), 160));
    }
}

TEST(RtpStream, AFrameThatNeverEndsIsDroppedAndTheNextOneIsWhole)
{
    RtpParser parser({.encodeType = 5});
    const Bytes piece(60000, 0x55);
    // Runs once more after the last size that still fits, so the pieces together always exceed
    // kMaxSize before the marker comes.
    for (size_t size = 0; size <= AssemblyBuffer::kMaxSize; size += piece.size())
        parser.send(kVideo, piece);
    EXPECT_TRUE(parser.send(kVideo | kMarker, piece).empty());
    EXPECT_EQ(parser.send(kVideo | kMarker, piece).at(0).payload, piece);
}
