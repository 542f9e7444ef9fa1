/*
 * Checks that RealMedia packets become whole frames, first with a file from ffmpeg, then with
 * streams built by hand from a data header and packet(). The built ones control the fragment
 * headers and lengths exactly. The input is never ended, yet the counts are complete: unlike bare
 * video, a frame need not wait for the next one.
 */
#include "Containers.h"
#include "mediabase/ByteWriter.h"

#include <gtest/gtest.h>

using namespace Zarvo;
using namespace Zarvo::StreamParser;
using namespace Zarvo::Test;

namespace {

const Bytes kDataHeader = concat({asBytes("DATA"), Bytes(14)});

Bytes packet(uint16_t stream, const std::string& headHex, ByteView data)
{
    const Bytes head = fromHex(headHex);
    Bytes bytes;
    MediaBase::ByteWriter out(bytes);
    // Writes a 16-bit version of 0 and the 16-bit length at once, which holds while the total
    // stays below 65536. The 12 counts these four bytes, the stream number and the six bytes after
    // it, of which the first four are a time of 40 ms.
    out.be32(12 + head.size() + data.size());
    out.be16(stream);
    out.bytes(fromHex("00000028 00 02"));
    return concat({bytes, head, data});
}

} // namespace

TEST(RealMediaStream, GivesThePacketsThatFfmpegMuxed)
{
    const std::string audio = fixture("-f lavfi -i sine=r=32000:d=1", "ac3");
    const std::string path =
        fixture("-f lavfi -i testsrc2=s=160x128:r=15:d=1 -i " + audio + " -c:v rv20 -c:a copy", "rm");
    auto records = parseInAnyPieces(readFile(path));

    const auto pictures = only(records, FrameType::Video);
    const auto expected = packetsOf(path);
    ASSERT_EQ(pictures.size(), expected.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        // ffmpeg's demuxer puts a table of the one slice in front.
        EXPECT_EQ(pictures[i].payload, copyOf(ByteView(expected[i].data).subspan(9)));
        const Info& info = pictures[i].info;
        EXPECT_EQ(info.frameSubType == FrameSubType::I, expected[i].key);
        // The times are whole milliseconds, rounded down: picture 1 is at 66, picture 2 at 133 and
        // picture 3 at 200.
        EXPECT_EQ(
            std::tuple(info.encodeType, info.frameStatus, info.width, info.height, info.frameRate, info.timestamp),
            std::tuple(EncodeType::RealVideo2, FrameStatus::Good, 160, 128, 15, int(i * 1000 / 15)));
    }

    // The format stores AC-3 with the bytes of each pair swapped; they come out as an AC-3 decoder reads them.
    expectAudio(records, audio, 0);
    const Info sound = only(records, FrameType::Audio).at(0).info;
    EXPECT_EQ(std::tuple(sound.encodeType, sound.sampleRate, sound.channels), std::tuple(EncodeType::Ac3, 32000, 1));
}

TEST(RealMediaStream, JoinsFragmentsAndStepsOverImpossibleLengths)
{
    using enum FrameStatus;
    const Bytes piece = noise(10);
    // The twelve zero bytes and the packet of length 5 are both shorter than a packet's own
    // header. In the fragments, 401E is a total of 30 under the flag 0x4000, which three pieces of
    // 10 fill; the packet of stream 2 between them gives no record. A total of 40000 exceeds the
    // 14 bits beside that flag, so it takes the 32-bit form. The last fragment claims 11 bytes,
    // but only 10 came: NoFrame.
    const auto records = parseInAnyPieces(
        concat({asBytes("CONT"), Bytes(6), kDataHeader, Bytes(12), fromHex("0000 0005 0001 00000000 0000"),
                packet(0, "03 01 401E 4000 00", piece), packet(2, "", piece), packet(0, "03 02 401E 400A 00", piece),
                packet(0, "83 03 401E 400A 00", piece), packet(0, "41 01", piece),
                packet(0, "C0 00009C40 4000 02", noise(40000)), packet(0, "81 01 400B 400B 03", piece)}),
        StreamType::RealMedia);
    EXPECT_EQ(fieldOf(records, &Info::payloadLength), (Numbers{30, 10, 40000, 10}));
    EXPECT_EQ(fieldOf(records, &Info::frameStatus), (std::vector{Good, Good, Good, NoFrame}));
}

TEST(RealMediaStream, AacCarriesItsConfiguration)
{
    // Both lengths end with 1210: 0x50 counts the 80 bytes from 2E7261FD on, and 0x92 the 146 from
    // the tag on. Keep them in step when changing a field.
    const Bytes properties =
        concat({asBytes("MDPR"), fromHex("00000092 0000"), Bytes(30), fromHex("00 14"), asBytes("audio/x-pn-realaudio"),
                fromHex("00000050 2E7261FD 0005"), Bytes(48), fromHex("AC44 0000 0010 0002"), asBytes("vbrsraac"),
                fromHex("01070000 00000002 1210"), Bytes(4)});
    const Record record =
        parseInAnyPieces(concat({properties, kDataHeader, packet(1, "", noise(50))}), StreamType::RealMedia).at(0);
    const Info& info = record.info;
    EXPECT_EQ(std::tuple(info.encodeType, info.sampleRate, info.bitsPerSample, info.channels, info.timestamp),
              std::tuple(EncodeType::Aac, 44100, 16, 2, 40));
    // 1210 is the AAC configuration in bits: object type 2, rate index 4 for 44100 Hz and 2
    // channels, in agreement with the header.
    EXPECT_EQ(record.codecData, fromHex("1210"));
}
