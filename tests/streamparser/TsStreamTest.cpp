/*
 * Builds small transport streams by hand, or has ffmpeg mux them, and checks the pictures and
 * sound that the parser takes out of them. tsPackets splits a table or PES packet into 188-byte
 * packets, tables supplies the two tables that tie PIDs to codecs, and parseTs joins the parts and
 * parses them. A picture leaves only when the next one on its PID begins, so the hand-made streams
 * end with a picture that is not expected back, while sound of a stated length leaves as soon as
 * it is whole.
 */
#include "streamparser/containers/TSStream.h"
#include "Containers.h"
#include "mediabase/ByteWriter.h"

#include <gtest/gtest.h>

using namespace Zarvo;
using namespace Zarvo::StreamParser;
using namespace Zarvo::Test;

namespace {

// These PIDs also stand in the hex of tables() as E020, E100 and E101, with the three reserved
// bits set, so both places must change together.
constexpr uint16_t kMapPid = 0x20;
constexpr uint16_t kVideoPid = 0x100;
constexpr uint16_t kAudioPid = 0x101;

/// One unit, of which the first packet takes `firstSize` bytes at most.
Bytes tsPackets(uint16_t pid, ByteView unit, size_t firstSize = 182)
{
    Bytes packets;
    MediaBase::ByteWriter out(packets);
    for (bool first = true; !unit.empty(); first = false) {
        const size_t size = std::min(first ? firstSize : 182, unit.size());
        // Bit 22 marks the packet in which a unit starts. The 0x30 announces an adaptation field
        // before the payload in every packet, which lets any size be padded out.
        out.be32(0x47000030 | first << 22 | pid << 8);
        // The length byte counts the flags byte and the stuffing: 5 bytes of payload give 178,
        // that is one flags byte and 177 of FF, and 4 + 1 + 178 + 5 = 188.
        out.be16((183 - size) << 8);
        out.fill(182 - size, 0xFF);
        out.bytes(unit.first(size));
        unit = unit.subspan(size);
    }
    return packets;
}

/// H.264 and an audio stream of the given type.
Bytes tables(const std::string& audioType = "0F")
{
    // The map's section length 1B, 27 bytes, holds only if audioType is one byte in hex. AAAA and
    // BBBB fill descriptor fields that the parser has to step over to reach the stream entries.
    return concat({tsPackets(0, fromHex("00 00B00D 0001C10000 0001E020 CCCCCCCC")),
                   tsPackets(kMapPid, fromHex("00 02B01B 0001C10000 E100 F002 AAAA 1B E100 F002 BBBB" + audioType +
                                              "E101 F000 CCCCCCCC"))});
}

std::vector<Record> parseTs(std::initializer_list<ByteView> parts)
{
    // The bare header of a null packet ends the stream, so that the last full packet too has a
    // sync byte behind it.
    return parseInAnyPieces(concat({concat(parts), fromHex("471FFF10")}), StreamType::Ts);
}

class TsCodec : public testing::TestWithParam<std::pair<VideoCodec, EncodeType>> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(, TsCodec,
                         testing::Values(std::pair(VideoCodec::H264, EncodeType::H264),
                                         std::pair(VideoCodec::H265, EncodeType::H265),
                                         std::pair(VideoCodec::Mpeg2, EncodeType::Mpeg2),
                                         std::pair(VideoCodec::Mpeg4, EncodeType::Mpeg4)));

TEST_P(TsCodec, GivesThePicturesAndAudioThatFfmpegMuxed)
{
    const auto [codec, encodeType] = GetParam();
    const std::string audio = toneFixture("adts", 12000, 1.2);
    const auto records =
        parseInAnyPieces(readFile(fixture("-i " + timedClip(codec) + " -i " + audio + " -c copy -muxdelay 0", "ts")));
    expectShortClip(records, codec, 2);
    expectAudio(records, audio, 1500);

    const Info picture = only(records, FrameType::Video).at(5).info;
    EXPECT_EQ(std::tuple(picture.streamType, picture.encodeType, picture.timestamp),
              std::tuple(StreamType::Ts, encodeType, 200));
    const Info sound = only(records, FrameType::Audio).at(0).info;
    EXPECT_EQ(std::tuple(sound.encodeType, sound.sampleRate, sound.channels), std::tuple(EncodeType::Aac, 12000, 1));
}

TEST(TsStream, ParameterSetsLeaveWithTheNextPictureAndNoPesHeaderBetween)
{
    const auto& [sps, pps, idr, inter] = h264Units();
    // A PES header with a time stamp takes at least 14 bytes, so first packets of 5 and 11 bytes
    // cut through it, and the parser has to join it before it finds the payload.
    const auto records = parseTs({tables(), tsPackets(kVideoPid, pesPacket(0xE0, concat({sps, pps}), 9000), 5),
                                  tsPackets(kVideoPid, pesPacket(0xE0, idr, 9500), 11),
                                  tsPackets(kVideoPid, pesPacket(0xE0, inter, 12003))});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].payload, concat({sps, pps, idr}));
    // The picture takes the time of the parameter sets in front of it, not its own 9500: 9000 / 90
    // = 100 ms. With no decode time in the PES header, decodeTime is -1.
    EXPECT_EQ(std::tuple(records[0].info.timestamp, records[0].info.presentationTime, records[0].info.decodeTime),
              std::tuple(100, 9000, -1));
}

TEST(TsStream, NamesAudioByItsStreamType)
{
    const Bytes packet = tsPackets(kAudioPid, pesPacket(0xC0, noise(320)));
    // The packet is the same in each case, so codec and rate can differ only through the type in
    // the map. Type 87 gets no codec, -1, yet its payload is still delivered.
    const std::tuple<const char*, int, int> cases[] = {{"90", 14, 8000},  {"91", 22, 8000},  {"92", 34, 16000},
                                                       {"04", 31, 16000}, {"81", 49, 16000}, {"87", -1, 16000}};
    for (const auto& [type, codec, rate] : cases) {
        // A packet of sound that states its length leaves once it holds all of it, without waiting for the next.
        const auto records = parseTs({tables(type), packet});
        ASSERT_EQ(records.size(), 1u) << type;
        EXPECT_EQ(std::tuple(int(records[0].info.encodeType), records[0].info.sampleRate), std::tuple(codec, rate));
        EXPECT_EQ(records[0].payload, noise(320));
    }
    // Sound under type 06 gives no record at all, unlike the unnamed codec above.
    EXPECT_TRUE(parseTs({tables("06"), packet}).empty());
}

TEST(TsStream, SurvivesLostSyncAndTablesThatAreNotMaps)
{
    const Bytes packet = tsPackets(kAudioPid, pesPacket(0xC0, Bytes(100, 0x55)));
    // In turn: seven stray bytes that shift the packets behind them, a section with table id C0 on
    // the map's PID, a pointer of 240 that leads out of its packet, and the overlong section.
    // Reading the second as a map without entries would lose the audio stream.
    const Bytes nuisances[] = {
        fromHex("47 0102 0304 0506"),
        tsPackets(kMapPid, fromHex("00 C0B00D 0001C10000 E100 F000 CCCCCCCC")),
        tsPackets(kMapPid, fromHex("F0 02B00D")),
        // A section that claims far more than its packet: the next packet's bytes are no entries of it.
        tsPackets(kMapPid, fromHex("00 02BFFF 0001C10000 E100 F000 90 E101 F000 1B E101")),
    };
    // The nuisance comes between the first packet and the other two, so 300 bytes mean that the
    // sound before and after it survived.
    for (const Bytes& nuisance : nuisances)
        EXPECT_EQ(payloadsOf(parseTs({tables("90"), packet, nuisance, packet, packet}), FrameType::Audio),
                  Bytes(300, 0x55));
}

// A muxer that writes its first tables with the first key picture puts the sound that starts earlier ahead of them.
TEST(TsStream, ReadsThePacketsAheadOfTheFirstMapInTheirPlace)
{
    const auto& [sps, pps, idr, inter] = h264Units();
    const auto sound = [](unsigned seed, uint64_t pts) {
        return tsPackets(kAudioPid, pesPacket(0xC0, noise(320, seed), pts));
    };
    const auto picture = [](ByteView units, uint64_t pts) { return tsPackets(kVideoPid, pesPacket(0xE0, units, pts)); };
    // PID 0x102 is in no map, so its packet has to vanish when the early ones are read. The second
    // sound is whole before the next picture ends the first one, hence 5520 comes out ahead of
    // 9000; the picture at 16200 only ends the one at 12600.
    const auto records = parseTs({sound(1, 3600), picture(concat({sps, pps, idr}), 9000),
                                  tsPackets(0x102, pesPacket(0xC0, noise(320, 9))), sound(2, 5520), tables(),
                                  picture(inter, 12600), sound(3, 7440), picture(inter, 16200)});

    // Each in the order in which it is whole: pictures, of no stated length, once the next begins.
    const std::vector<std::tuple<FrameType, Bytes, int64_t>> expected = {
        {FrameType::Audio, noise(320, 1), 3600},
        {FrameType::Audio, noise(320, 2), 5520},
        {FrameType::Video, concat({sps, pps, idr}), 9000},
        {FrameType::Audio, noise(320, 3), 7440},
        {FrameType::Video, inter, 12600}};
    std::vector<std::tuple<FrameType, Bytes, int64_t>> got;
    for (const Record& record : records)
        got.emplace_back(record.info.frameType, record.payload, record.info.presentationTime);
    EXPECT_EQ(got, expected);
}

TEST(TsStream, KeepsTheLatestPacketsAheadOfTheFirstMap)
{
    constexpr uint32_t kLost = 100;
    // The limit is in bytes, and each numbered PES packet fills exactly one transport packet, so
    // this is how many of them can wait.
    const auto kept = uint32_t(CTSStream::kEarlyBytes / MediaBase::Ts::kPacketSize);
    const auto numbered = [](uint32_t number) {
        Bytes payload;
        MediaBase::ByteWriter(payload).be32(number);
        return payload;
    };
    Bytes stream;
    for (uint32_t number = 0; number <= kept + kLost; ++number) {
        // The tables go in just before the last packet, when kept + kLost are already waiting:
        // numbers 0 to 99 must be gone, and 100 is the first delivered.
        if (number == kept + kLost)
            append(stream, tables());
        append(stream, tsPackets(kAudioPid, pesPacket(0xC0, numbered(number))));
    }
    append(stream, fromHex("471FFF10"));

    const auto records = Parser(StreamType::Ts).parse(stream);
    // And the one behind the map.
    ASSERT_EQ(records.size(), kept + 1);
    EXPECT_EQ(records.front().payload, numbered(kLost));
    EXPECT_EQ(records[kept - 1].payload, numbered(kept + kLost - 1));
    EXPECT_EQ(records.back().payload, numbered(kept + kLost));
}
