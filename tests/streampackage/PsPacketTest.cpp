#include "streampackage/ps/PsPacket.h"
#include "Packer.h"
#include "infra/Packet.h"
#include "mediabase/MpegAudio.h"
#include "support/Files.h"
#include "support/Media.h"
#include "support/PesPackets.h"
#include "support/Process.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>

namespace Zarvo::Test {

namespace {

using enum ContainerType;

const std::string kSystemHeader = "000001bb 000c 80ccf5 04e17f e0e0e8 c0c020";
const std::string kFixedMap = "000001bc 001e e1ff 0000 0018 1be0000c 2a0a7fff 00000708 1ffe 281e 90c00000 00000000";

TEST(PsPacket, WritesEachFlavoursHeaders)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string pack = "000001ba 440004708401 00601b f8";
    const std::string gaysPack = "000001ba 440004000401 005f6b f8";
    // Named anew when the first sound comes.
    const std::string kMpegAudioMap =
        "000001bc 001e e1ff 0000 0018 1be0000c 2a0a7fff 00000708 1ffe 281e 04c00000 00000000";
    const std::string zvVideo = "1be00014 5a565345 0001 0002 1374 1324 00fa 000a 04420000";
    const std::pair<ContainerType, std::string> cases[] = {
        {PsStandard, pack + kFixedMap + kSystemHeader + pack + "000001e0 0012 80c00a 310003f0e1 110003a2c1 0000000165" +
                         pack + kMpegAudioMap + "000001c0 000a 808005 210003f0e1 aabb"},
        {PsZv, pack + "000001bc 0022 e1ff 0000 0018" + zvVideo + "00000000" + kSystemHeader + pack +
                   "000001e0 0012 80c00a 310003f0e1 110003d4c1 0000000165" + pack + "000001bc 003a e1ff 0000 0030" +
                   zvVideo + "04c00014 5a565345 0001 001f 00003174 1244 1235 04420000 00000000" +
                   "000001c0 000a 808005 210003f0e1 aabb"},
        {PsGays, gaysPack + kSystemHeader + kFixedMap + gaysPack + "000001e0 000d 808005 2100010001 0000000165" +
                     gaysPack + kSystemHeader + kMpegAudioMap + "000001c0 000a 808005 2100010001 aabb"},
    };
    for (const auto& [type, expected] : cases) {
        PackageFrameInfo key = video();
        PackageFrameInfo sound = audio(EncodeType::MpegAudio);
        key.frameRate = 0;
        key.utcTime = sound.utcTime = 978'307'200; // 2001-01-01

        Packer packer(type);
        packer.input(video(FrameSubType::P), fromHex("0000000141"));
        packer.input(key, fromHex("0000000165"));
        packer.input(sound, fromHex("aabb"));
        // The map cannot name it, and it is refused aloud.
        EXPECT_EQ(packer.input(audio(EncodeType::G711A, 16000), fromHex("d5d5")), kFailed);
        EXPECT_EQ(packer.stop(), fromHex(expected)) << int(type);
    }
}

// The start code of the stream's first pack reads as the size of an ISO media box, whose successor ffprobe looks for
// in the first picture: an encoder's text there made it take the stream for MP4.
TEST(PsPacket, KeepsTheOpeningPackFromReadingAsABox)
{
    const TempDir dir;
    for (const std::string word : {"skip", "\x01\x02\x03\x04"}) {
        SCOPED_TRACE(word);
        // The picture's bytes begin at 96, behind the headers, its pack and its PES header.
        const Bytes picture = joined(
            {fromHex("00000001 06"), Bytes(345, 'x'), copyOf(asBytes(word)), Bytes(100, 'x'), nalUnit(0x65, 2000)});
        Packer packer(PsGays);
        packer.input(video(), picture);
        const Bytes file = packer.stop();
        EXPECT_EQ(payloadsOf(pesPacketsOf(file, 0xE0)), picture);
        const bool padded = word == "skip";
        EXPECT_EQ(copyOf(ByteView(file).subspan(68, 6)), fromHex(padded ? "000001be 0178" : "000001ba 4400"));
        EXPECT_EQ(outputOf("ffprobe -v error -show_entries format=format_name -of csv=p=0 " + dir.write("out", file)),
                  "mpeg\n");
    }
}

TEST(PsPacket, CutsPicturesOfAnySizeWithoutLosingAUnit)
{
    const Bytes picture = joined({fromHex("000001 06 aa"), nalUnit(0x67, 20), nalUnit(0x65, 65'527),
                                  nalUnit(0x65, 65'528), nalUnit(0x65, 4'000'000)});
    for (const ContainerType type : {PsStandard, PsZv, PsGays}) {
        Packer packer(type);
        EXPECT_EQ(packer.input(video(), picture), kOk);
        const auto packets = pesPacketsOf(packer.stop(), 0xE0);
        EXPECT_TRUE(payloadsOf(packets) == picture);

        std::vector<size_t> sizes;
        for (size_t i = 0; i < 6; ++i)
            sizes.push_back(packets.at(i).payload.size());
        if (type == PsGays)
            EXPECT_THAT(sizes, testing::Each(61'440));
        else
            EXPECT_THAT(sizes, testing::ElementsAre(5, 20, 65'527, 61'440, 4088, 61'440));
        EXPECT_EQ(packets[1].pts, type == PsGays ? -1 : 63'600);
    }
}

TEST(PsPacket, PacksIntoTheCallersPacket)
{
    Packer packer(PsStandard);
    PackageFrameInfo frame = video();
    const Bytes picture = nalUnit(0x65, 500);
    frame.setPayload(picture);

    Memory::CPacket tooSmall(500);
    Memory::CPacket packet(4096);
    EXPECT_EQ(packer.handle()->PackFrameToPacket(frame, tooSmall), kFailed);
    EXPECT_EQ(packer.handle()->PackFrameToPacket(frame, packet), kOk);
    EXPECT_EQ(pesPacketsOf(packer.file, 0xE0).at(0).pts, 63'600);
    EXPECT_TRUE(startsWith(packet.view(), asText(packer.file)));
    EXPECT_EQ(packet.usedSize(), 4096);
}

// Muxers send sound up to a second behind the pictures beside it. Timed sound that comes after the first pictures but
// leads them keeps its lead; the first pictures wait for the first sound for two seconds of them at most, and a stop
// writes what waits.
TEST(PsPacket, FirstPicturesWaitForTheSoundThatLeadsThem)
{
    constexpr int64_t kFrame = 3600; // At 25 pictures a second.
    constexpr int64_t kFirst = 90'000;
    const auto picture = [](int index) {
        PackageFrameInfo frame = video(index % 25 == 0 ? FrameSubType::I : FrameSubType::P);
        frame.presentationTime = kFirst + index * kFrame;
        frame.frameDuration = kFrame;
        return frame;
    };
    const Bytes slice = nalUnit(0x65, 100);
    for (const ContainerType type : {PsStandard, PsZv, PsGays}) {
        SCOPED_TRACE(int(type));
        Packer led(type);
        for (int index = 0; index < 3; ++index)
            EXPECT_EQ(led.input(picture(index), slice), kOk);
        PackageFrameInfo sound = audio(EncodeType::MpegAudio, 48000);
        sound.presentationTime = kFirst - 36'000;
        EXPECT_EQ(led.input(sound, fromHex("fffd")), kOk);
        const Bytes& file = led.stop();
        const auto sounds = pesPacketsOf(file, 0xC0);
        const auto pictures = pesPacketsOf(file, 0xE0);
        ASSERT_EQ(sounds.size(), 1U);
        ASSERT_EQ(pictures.size(), 3U);
        EXPECT_EQ(pictures[0].pts - sounds[0].pts, 36'000);
        // Players take the first time in the stream for its start.
        const auto firstOf = [&](uint8_t streamId) {
            const Bytes start = {0, 0, 1, streamId};
            return std::ranges::search(file, start).begin() - file.begin();
        };
        EXPECT_LT(firstOf(0xC0), firstOf(0xE0));

        // Without sound, 50 pictures are two seconds: they go, and from then on each picture goes as it comes.
        Packer silent(type);
        for (int index = 0; index < 49; ++index)
            silent.input(picture(index), slice);
        EXPECT_TRUE(silent.file.empty());
        silent.input(picture(49), slice);
        EXPECT_EQ(pesPacketsOf(silent.file, 0xE0).size(), 50U);
        silent.input(picture(50), slice);
        EXPECT_EQ(pesPacketsOf(silent.file, 0xE0).size(), 51U);
        // What waits at the end is not lost.
        Packer few(type);
        for (int index = 0; index < 10; ++index)
            few.input(picture(index), slice);
        EXPECT_EQ(pesPacketsOf(few.stop(), 0xE0).size(), 10U);
    }
}

TEST(PsPacket, KnowsTheDurationOfAnAudioFrame)
{
    EXPECT_EQ(IPSPackaging::AudioDuration(audio(EncodeType::Aac)), 11'520);
    EXPECT_EQ(IPSPackaging::AudioDuration(audio(EncodeType::MpegAudio, 16000)), 6480);
    EXPECT_EQ(IPSPackaging::AudioDuration(audio(EncodeType::Aac, 0)), 0);
    // MPEG audio encoded from 8-bit G.711 states those bits, and one frame of sound may hold several of the codec's:
    // they last as long as their headers say, 72 ms each.
    const Bytes mp2 = readFile(toneFixture("mp2", 16000));
    const auto header = MediaBase::parseMpegAudioHeader(mp2);
    ASSERT_TRUE(header);
    for (const auto& [frames, bits] : {std::pair<size_t, uint32_t>(1, 8), std::pair<size_t, uint32_t>(3, 16)}) {
        PackageFrameInfo sound = audio(EncodeType::MpegAudio, 16000);
        sound.bitsPerSample = bits;
        sound.setPayload(ByteView(mp2).first(frames * header->frameSize));
        EXPECT_EQ(IPSPackaging::AudioDuration(sound), frames * 6480) << frames << " of " << bits << " bits";
    }
}

} // namespace

} // namespace Zarvo::Test
