/*
 * Checks the RTP packer's output byte by byte: how units are split, numbered and timed, and what
 * is refused. An expected packet is a two-byte length, the 12-byte RTP header and the payload.
 * RtpPacker starts the packer before it sets the parameters, and packed() empties the file after
 * each frame, so a test sees one frame's packets at a time, while pieces goes on counting.
 */
#include "Packer.h"
#include "infra/Packet.h"
#include "streampackage/Package.h"
#include "support/Files.h"

#include <utility>

namespace Zarvo::Test {

namespace {

struct RtpPacker : Packer {
    explicit RtpPacker(const PackageRtpParam& param) : Packer(ContainerType::Rtp) { EXPECT_EQ(set(param), kOk); }

    int set(const PackageRtpParam& param) { return StreamPackage_SetRtpParam(handle(), 0, &param, sizeof param); }

    Bytes packed(PackageFrameInfo frame, uint32_t timeMs, const std::string& hex)
    {
        frame.timestamp = timeMs;
        input(frame, fromHex(hex));
        return std::exchange(file, {});
    }
};

TEST(RtpPacket, FragmentsOnlyTheUnitsThatDoNotFit)
{
    for (const uint32_t oneBlock : {0, 1}) {
        // The limit of 19 includes the length field: 2 + 12 leaves 5 bytes of payload. The 5-byte
        // unit goes whole. The 6-byte one gives up its first byte for the two FU-A bytes, 7c85 at
        // its start and 7c45 at its end, and is cut into 3 and 2. The sequence number wraps from
        // ffff to 0000, and only the frame's last packet has the marker bit.
        RtpPacker packer(
            {.maxPacketLength = 19, .sequenceNumber = 0xFFFF, .ssrc = 7, .payloadType = 96, .allOutputFlag = oneBlock});
        EXPECT_EQ(packer.packed(video(), 0, "ee 00000001 6701020304 000001 650102030405"),
                  fromHex("0011 8060ffff 00000000 00000007 6701020304"
                          "0011 80600000 00000000 00000007 7c85 010203"
                          "0010 80e00001 00000000 00000007 7c45 0405"));
        EXPECT_EQ(packer.pieces, oneBlock ? 1 : 3);
        // MPEG-4 gets no fragment header, so its 10 bytes are cut into 5 and 5. 40 ms at 90 kHz
        // are 3600 ticks, 0e10.
        EXPECT_EQ(packer.packed(video(FrameSubType::I, EncodeType::Mpeg4), 40, "000001b601 0203040506"),
                  fromHex("0011 80600002 00000e10 00000007 000001b601  0011 80e00003 00000e10 00000007 0203040506"));
        packer.stop();
    }
}

TEST(RtpPacket, TimesSoundAndPicturesApart)
{
    RtpPacker packer({.timestamp = 1000, .audioSample = 8000, .payloadType = 96, .audioPayloadType = 8});
    const PackageFrameInfo sound = audio(EncodeType::G711A);
    // The millisecond clock wraps at 65536: from 65496 to 0 is 40 ms, which moves the picture from
    // 1000 to 4600 (11f8). The sound's 20 ms at 8 kHz move it from 1000 to 1160 (0488).
    const std::tuple<PackageFrameInfo, uint32_t, std::string> frames[] = {
        {video(), 65'496, "e0 0000 000003e8 00000000"}, {sound, 65'516, "88 0000 000003e8 80000000"},
        {video(), 0, "e0 0001 000011f8 00000000"},      {sound, 0, "88 0001 00000488 80000000"},
        {video(), 40, "e0 0002 00002008 00000000"},
    };
    for (const auto& [frame, timeMs, header] : frames)
        EXPECT_EQ(packer.packed(frame, timeMs, "41"), fromHex("000d 80" + header + "41"));
}

// Without times a frame begins where the one before it ends: a picture's duration at 90 kHz, the sound's samples at
// its own rate. Each medium has its own SSRC and sequence. AAC goes as RFC 3640's AAC-hbr, each access unit in a packet
// of its own and at its own time.
TEST(RtpPacket, TimesFramesWithoutTimesByTheirLengths)
{
    RtpPacker packer({.ssrc = 5, .payloadType = 96, .audioPayloadType = 8});
    PackageFrameInfo ntsc = video(FrameSubType::P);
    ntsc.frameDuration = 3003;
    // Two ADTS frames of 9 and 10 bytes, whose 7-byte headers are dropped; the first 20 characters
    // are the first frame alone. Its AU header 0010 is the size 2 shifted left by 3.
    const std::string twoUnits = "fff15080 013ffc 0102 fff15080 015ffc 030405";
    const std::tuple<PackageFrameInfo, std::string, std::string> frames[] = {
        {ntsc, "41", "000d 80e0 0000 00000000 00000005 41"},
        {audio(EncodeType::G711U), "d5d5d5", "000f 8080 0000 00000000 80000005 d5d5d5"},
        {ntsc, "41", "000d 80e0 0001 00000bbb 00000005 41"},
        {audio(EncodeType::G711U), "d5", "000d 8080 0001 00000003 80000005 d5"},
        {audio(EncodeType::Aac, 48000), twoUnits,
         "0012 80e1 0002 00000004 80000005 0010 0010 0102  0013 80e1 0003 00000404 80000005 0010 0018 030405"},
        {audio(EncodeType::Aac, 48000), twoUnits.substr(0, 20), "0012 80e1 0004 00000804 80000005 0010 0010 0102"},
        {ntsc, "41", "000d 80e0 0002 00001776 00000005 41"},
    };
    for (const auto& [frame, payload, packets] : frames)
        EXPECT_EQ(packer.packed(frame, 0, payload), fromHex(packets)) << payload;
}

TEST(RtpPacket, RefusesWhatItCannotCarry)
{
    const Bytes prefix(128);
    const Bytes picture = fromHex("00000001 6501020304");
    RtpPacker packer({});
    EXPECT_EQ(StreamPackage_Start(packer.handle(), nullptr), kFailed);
    EXPECT_EQ(packer.set({.customData = prefix.data(), .customDataLength = 128}), kFailed);
    EXPECT_EQ(packer.input(video(FrameSubType::I, EncodeType::H265), picture), kFailed);
    // 14 is used up by the length field and the RTP header, and 16 leaves just the two bytes that
    // a fragment needs for its own headers.
    for (const uint32_t length : {1u, 14u, 16u, UINT32_MAX}) {
        packer.set({.maxPacketLength = length});
        EXPECT_EQ(packer.input(video(), picture), kFailed) << length;
    }
    EXPECT_EQ(packer.pieces, 0);
}

TEST(RtpPacket, PacksIntoTheCallersPacket)
{
    RtpPacker packer({});
    PackageFrameInfo frame = audio(EncodeType::Aac);
    const Bytes sound = noise(3000);
    frame.setPayload(sound);

    Memory::CPacket tooSmall(3000);
    Memory::CPacket packet(4096);
    EXPECT_EQ(packer.handle()->PackFrameToPacket(frame, tooSmall), kFailed);
    EXPECT_EQ(packer.handle()->PackFrameToPacket(frame, packet), kOk);
    // Each of the four packets with its AU header.
    EXPECT_EQ(packet.usedSize(), 3000 + 4 * (14 + 4));
    // The file holds one copy, so the refused try sent nothing to the callback.
    EXPECT_EQ(copyOf(packet.view()), packer.file);
}

} // namespace

} // namespace Zarvo::Test
