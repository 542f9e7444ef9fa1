/*
 * Feeds small hand-made or fixture frames through the packer and compares the resulting MP4 or MOV
 * file with expected box bytes, box order and timing. Most tests go through the Packer helper:
 * input, then stop, after which the file bytes are picked apart by the box-reading functions
 * below. Where a real demuxer is the better judge, the bytes are written to a temporary directory
 * and read back with ffprobe or as decoded picture hashes. The 4 GiB test and the last one also
 * call the StreamPackage functions directly. Times are in ticks of 90000 per second, so a frame at
 * 25 per second lasts 3600.
 */
#include "Packer.h"
#include "mediabase/ByteReader.h"
#include "support/Files.h"
#include "support/Media.h"
#include "support/Process.h"

#include <gmock/gmock.h>

#include <fstream>
#include <map>

namespace Zarvo::Test {
namespace {

// A stray byte, then three units behind start codes of four, three and four bytes. The mix shows
// that both start code lengths are recognised and that bytes before the first one are dropped.
const Bytes kKeyFrame = fromHex("ee 00000001 6742c01e 000001 68bb 00000001 6511");
const Bytes kPFrame = fromHex("000001 4122");

/// The body of the first box of that type.
Bytes bodyOf(ByteView file, std::string_view type)
{
    // This is a text search, not a walk through the boxes, so it finds the first occurrence at any
    // depth, even inside media data. Pass a narrower view to reach a box of a later track.
    const size_t at = asText(file).find(type);
    if (at == std::string_view::npos)
        return {};
    // The 32-bit size stands in the four bytes before the type and counts the 8 header bytes,
    // hence the step back by 4 and the size - 8 below.
    MediaBase::ByteReader in(file.subspan(at - 4));
    const uint32_t size = in.be32();
    in.skip(4);
    return copyOf(in.bytes(size - 8));
}

// The rest of the file from the first occurrence of the text on, which must exist. It lets bodyOf
// skip the boxes of an earlier track.
ByteView from(ByteView file, std::string_view text)
{
    return file.subspan(asText(file).find(text));
}

/// The top-level boxes, which must fill the file exactly.
std::string layoutOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const uint64_t end = file.tellg();
    std::string layout;
    uint64_t position = 0;
    while (position < end) {
        std::string header(16, '\0');
        // A header read that runs past the end sets the stream's fail state, which would make the
        // next seek fail.
        file.clear();
        file.seekg(position).read(header.data(), 16);
        MediaBase::ByteReader in(asBytes(header));
        uint64_t size = in.be32();
        layout += (layout.empty() ? "" : " ") + std::string(in.text(4));
        // A 32-bit size of 1 means that the real size follows the type as 64 bits. Such boxes get
        // the suffix 64 in the layout, as in "mdat64".
        if (size == 1) {
            size = in.be64();
            layout += "64";
        }
        // A size below 8 cannot even cover the header. Stepping at least 8 keeps the loop from
        // standing still on a size of 0; a box that is cut short or too long shows up as a
        // position other than the end.
        position += std::max<uint64_t>(size, 8);
    }
    EXPECT_EQ(position, end);
    return layout;
}

// The smallest useful recording, one key frame and one P frame, which other tests also take as
// their reference.
Bytes twoPictures(ContainerType type, uint32_t reserved)
{
    Packer packer(type, {.reservedHeaderLength = reserved});
    packer.input(video(), kKeyFrame);
    packer.input(video(FrameSubType::P), kPFrame);
    packer.stop();
    // The flag is expected to stay false in just one case: Mp4NoSeek without reserved room.
    EXPECT_EQ(packer.rewrote, type != ContainerType::Mp4NoSeek || reserved > 0);
    return packer.file;
}

TEST(Mp4Packet, DescribesItsVideoSamples)
{
    // The numbers follow from the two frames. Start codes become 4-byte lengths, so the key frame
    // takes 8 + 6 + 6 = 20 bytes (0x14) and the P frame 6. The first sample lies at 0x30: 32 bytes
    // of ftyp, 8 of free and 8 of mdat header; the second at 0x30 + 0x14 = 0x44. In stts, 0xe10 is
    // 3600 ticks.
    const Bytes file = twoPictures(ContainerType::Mp4, 0);
    const std::map<std::string, std::string> expected = {
        {"ftyp", "69736f6d 00000200 69736f6d 69736f32 61766331 6d703431"},
        {"mdat", "00000004 6742c01e 00000002 68bb 00000002 6511  00000002 4122"},
        {"avcC", "01 42c01e ff e1 0004 6742c01e 01 0002 68bb"},
        {"stts", "00000000 00000001 00000002 00000e10"},
        {"stss", "00000000 00000001 00000001"},
        {"stsz", "00000000 00000000 00000002 00000014 00000006"},
        {"stco", "00000000 00000002 00000030 00000044"},
    };
    for (const auto& [type, body] : expected)
        EXPECT_EQ(bodyOf(file, type), fromHex(body)) << type;
    for (const auto& [type, size] : std::map<std::string, size_t>{{"mvhd", 100}, {"tkhd", 84}, {"mdhd", 24}})
        EXPECT_EQ(bodyOf(file, type).size(), size) << type;
}

TEST(Mp4Packet, PutsTheMovieInFrontOnlyWhenTheReservedRoomIsEnough)
{
    // Measured from a real file, with 8 added for the box header, so that the first two cases sit
    // exactly on either side of the limit: one byte too few leaves moov at the end.
    const auto movieSize = static_cast<uint32_t>(bodyOf(twoPictures(ContainerType::Mp4, 0), "moov").size() + 8);
    const std::tuple<ContainerType, uint32_t, std::string> cases[] = {
        {ContainerType::Mp4, movieSize - 1, "ftyp free mdat moov"},
        {ContainerType::Mp4, movieSize, "ftyp free moov mdat"},
        {ContainerType::Mov, 7'000'000, "ftyp free moov mdat"},
        {ContainerType::Mp464, 0, "ftyp free mdat64 moov"},
        {ContainerType::Mov64, 1000, "ftyp free moov mdat64"},
        {ContainerType::Mp4NoSeek, 0, "ftyp free mdat mdat moov"},
    };
    const TempDir dir;
    for (const auto& [type, reserved, layout] : cases) {
        const Bytes file = twoPictures(type, reserved);
        EXPECT_EQ(layoutOf(dir.write("out.mp4", file)), layout) << reserved;
        // Chunk offsets must be 64 bits wide exactly where the layout has a 64-bit mdat.
        EXPECT_EQ(bodyOf(file, "co64").empty(), layout.find("64") == std::string::npos) << layout;
    }

    // A length of -1 arrives as the largest 32-bit value and must be refused at the start, not
    // taken as a huge reservation.
    const PackagePtr packer(StreamPackage_Create(ContainerType::Mp4, nullptr));
    const PackageStartInfo negative{.reservedHeaderLength = static_cast<uint32_t>(-1)};
    EXPECT_EQ(StreamPackage_Start(packer.get(), &negative), kFailed);
}

// Unusable frames are dropped silently: input still returns kOk. Here just the H.264 key frame and
// the final P frame survive; what comes before that key frame, other codecs after it and a payload
// without a start code leave no trace. Equal file sizes also show that no additional track was
// made.
TEST(Mp4Packet, DropsWhatNoTrackCanTake)
{
    Packer packer(ContainerType::Mp4);
    const std::pair<PackageFrameInfo, Bytes> frames[] = {
        {video(FrameSubType::P), kPFrame},
        {audio(EncodeType::Aac), kPFrame},
        {video(FrameSubType::I, EncodeType::H265), kKeyFrame},
        {video(), kKeyFrame},
        {video(FrameSubType::Jpeg, EncodeType::Jpeg), kPFrame},
        {audio(EncodeType::G711A), kPFrame},
        {video(FrameSubType::P), fromHex("0102030405")},
        {video(FrameSubType::P), kPFrame},
    };
    for (const auto& [frame, payload] : frames)
        EXPECT_EQ(packer.input(frame, payload), kOk);

    const Bytes reference = twoPictures(ContainerType::Mp4, 0);
    EXPECT_EQ(packer.stop().size(), reference.size());
    EXPECT_EQ(bodyOf(packer.file, "mdat"), bodyOf(reference, "mdat"));
}

TEST(Mp4Packet, MakesASampleOfEveryWholeAdtsFrame)
{
    Packer packer(ContainerType::Mp4);
    packer.input(video(), kKeyFrame);
    const PackageFrameInfo aac = audio(EncodeType::Aac, 44100, 2);
    // The 13-bit length in an ADTS header includes its 7 bytes. The first two say 9 and 8, giving
    // samples of 2 and 1 bytes; the third says 1023 with one byte following, so it is dropped. The
    // next input has no ADTS header and becomes one sample of 3 bytes.
    packer.input(aac, fromHex("fff15080013ffc a1a2  fff15080011ffc b1  fff150807ffffc 00"));
    packer.input(aac, fromHex("c1c2c3"));

    EXPECT_TRUE(asText(bodyOf(packer.stop(), "mdat")).ends_with("\x65\x11\xa1\xa2\xb1\xc1\xc2\xc3"));
    // The video track comes first and has an stsz of its own, so the search has to begin at the
    // sound handler.
    const ByteView track = from(packer.file, "soun");
    // The final bytes 1210 of the decoder configuration in esds say AAC LC, 44100 Hz, two
    // channels, matching both the ADTS headers and the frame record.
    EXPECT_EQ(bodyOf(track, "stsz"), fromHex("00000000 00000000 00000003 00000002 00000001 00000003"));
    EXPECT_EQ(bodyOf(track, "esds"), fromHex("00000000 0380808022 0002 10 0480808014 40 15 0000000000000000000000"
                                             "0580808002 1210 0680808001 02"));
}

/// Of the track of that handler: how long it stays empty before its first sample, by its edit list.
int64_t emptyStartOf(ByteView file, std::string_view handler)
{
    for (size_t at = asText(file).find("trak"); at != std::string_view::npos; at = asText(file).find("trak", at + 4)) {
        // Cut to the track's own size, so that neither the handler nor the edit list of a
        // neighbouring track can match.
        const ByteView track = file.subspan(at - 4, MediaBase::ByteReader(file.subspan(at - 4)).be32());
        if (asText(track).find(handler) == std::string_view::npos)
            continue;
        const Bytes list = bodyOf(track, "elst");
        MediaBase::ByteReader edits(list);
        edits.skip(8); // version, flags, entry_count
        const uint32_t length = edits.be32();
        // A media time of -1 marks an empty edit, whose length is the delay. A track without an
        // edit list, or whose first edit is a normal one, starts at once and gives 0.
        return edits.ok() && edits.be32() == UINT32_MAX ? length : 0;
    }
    ADD_FAILURE() << "no track of " << handler;
    return -1;
}

TEST(Mp4Packet, StartsTheTrackThatBeganLaterAsMuchLater)
{
    struct Case {
        int64_t pictures;
        int64_t sound;
        int64_t videoEmpty;
        int64_t audioEmpty;
    };
    const Case cases[] = {
        {.pictures = 90000, .sound = 90000 + 45000, .videoEmpty = 0, .audioEmpty = 45000},
        {.pictures = 90000 + 27000, .sound = 90000, .videoEmpty = 27000, .audioEmpty = 0},
        {.pictures = 90000, .sound = 90000 + 1800, .videoEmpty = 0, .audioEmpty = 1800},
        // Untimed pictures, and times further apart than any muxer sets them, start together.
        {.pictures = -1, .sound = 45000, .videoEmpty = 0, .audioEmpty = 0},
        {.pictures = 0, .sound = int64_t{90000} * 3600, .videoEmpty = 0, .audioEmpty = 0},
    };
    for (const Case& test : cases) {
        Packer packer(ContainerType::Mp4);
        PackageFrameInfo picture = video();
        picture.presentationTime = test.pictures;
        packer.input(picture, kKeyFrame);
        PackageFrameInfo sound = audio(EncodeType::Aac);
        sound.presentationTime = test.sound;
        packer.input(sound, fromHex("c1c2c3"));
        picture = video(FrameSubType::P);
        // An untimed picture stays untimed; the others go on by one frame.
        picture.presentationTime = test.pictures < 0 ? -1 : test.pictures + 3600;
        packer.input(picture, kPFrame);
        packer.stop();
        EXPECT_EQ(emptyStartOf(packer.file, "vide"), test.videoEmpty) << test.pictures << " " << test.sound;
        EXPECT_EQ(emptyStartOf(packer.file, "soun"), test.audioEmpty) << test.pictures << " " << test.sound;
    }
}

// The last picture lasts a frame, as long as the step to it where that is shorter, also where the one before it is
// missing, as a bare stream's last one is.
TEST(Mp4Packet, ShowsTheLastPictureForAFrame)
{
    // In the first case the last picture starts at 10800 and lasts 3600, so 14400 / 90000 = 0.16
    // s. In the second the step to it is 7200, longer than a frame, so it still lasts 3600: 18000
    // ticks, 0.2 s. In the last the step of 1800 is the shorter: 7200 ticks, 0.08 s.
    const std::pair<std::vector<int64_t>, std::string> cases[] = {
        {{0, 3600, 7200, 10800}, "0.160000"},
        {{0, 3600, 7200, 14400}, "0.200000"},
        {{0, 7200, 3600, 14400}, "0.200000"},
        {{0, 1800, 3600, 5400}, "0.080000"},
    };
    for (const auto& [times, duration] : cases) {
        Packer packer(ContainerType::Mp4);
        for (const int64_t time : times) {
            PackageFrameInfo picture = video(time == 0 ? FrameSubType::I : FrameSubType::P);
            picture.presentationTime = time;
            packer.input(picture, time == 0 ? kKeyFrame : kPFrame);
        }
        const TempDir dir;
        EXPECT_EQ(outputOf("ffprobe -v fatal -of csv=p=0 -show_entries stream=duration:format=duration " +
                           dir.write("out.mp4", packer.stop())),
                  duration + "\n" + duration + "\n")
            << testing::PrintToString(times);
    }
}

// Where the times leap on, as where a recording made an hour later is joined on, the pictures after the leap follow
// one frame on and keep the order in which they are shown.
TEST(Mp4Packet, ClosesALeapOfTheTimesAndKeepsTheOrderShown)
{
    constexpr int64_t kAnHour = int64_t{3600} * 90000;
    Packer packer(ContainerType::Mp4);
    for (const int64_t start : {int64_t{0}, kAnHour}) {
        // Input is in decoding order: the P frame shown last comes before the two B frames. The
        // first part ends its display at 10800 (0.12 s), so the key frame after the leap lands at
        // 0.16 s and its followers keep their distances, as 0.16 + 0.12 = 0.28 s.
        for (const int64_t time : {0, 10800, 3600, 7200}) {
            PackageFrameInfo picture = video(time == 0       ? FrameSubType::I
                                             : time == 10800 ? FrameSubType::P
                                                             : FrameSubType::B);
            picture.presentationTime = start + time;
            packer.input(picture, time == 0 ? kKeyFrame : kPFrame);
        }
    }
    const TempDir dir;
    EXPECT_EQ(
        outputOf("ffprobe -v fatal -of csv=p=0 -show_entries packet=pts_time " + dir.write("out.mp4", packer.stop())),
        "0.000000\n0.120000\n0.040000\n0.080000\n0.160000\n0.280000\n0.200000\n0.240000\n");
}

// The headers ahead of the first picture move out of the sample into esds, 10 bytes (0a) in all.
// The second key frame brings none, so it is stored whole and must not replace them. Unlike H.264,
// the samples keep their start codes.
TEST(Mp4Packet, KeepsTheMpeg4ConfigurationWhenALaterKeyFrameLacksIt)
{
    Packer packer(ContainerType::Mp4);
    packer.input(video(FrameSubType::I, EncodeType::Mpeg4), fromHex("000001b0f1 00000120f2 000001b6aa"));
    packer.input(video(FrameSubType::I, EncodeType::Mpeg4), fromHex("000001b3f3 000001b6bb"));

    EXPECT_EQ(bodyOf(packer.stop(), "mdat"), fromHex("000001b6aa 000001b3f3 000001b6bb"));
    EXPECT_TRUE(
        asText(bodyOf(packer.file, "esds")).ends_with(asText(fromHex("0a 000001b0f1 00000120f2 068080800102"))));
}

TEST(Mp4Packet, KeepsAFrameLargerThanItsBufferWhole)
{
    Bytes frame = kKeyFrame;
    // The padding contains no start code, so it just lengthens the last unit.
    frame.resize(5'000'000, 0x77);
    Packer packer(ContainerType::Mp4);
    packer.input(video(), frame);
    EXPECT_EQ(bodyOf(packer.stop(), "mdat").size(), frame.size()); // a stray byte less, a longer prefix more
}

TEST(Mp4Packet, GivesTheIndexOfAnUnfinishedRecording)
{
    Packer packer(ContainerType::Mp4NoSeek);
    for (const MediaPacket& picture : packetsOf(videoFixture()))
        packer.input(video(picture.key ? FrameSubType::I : FrameSubType::P), picture.data);

    // Asked for without a stop: the index, appended at the position it names, must make the bytes
    // written so far a playable file.
    PackageIndexInfo index;
    const int length = StreamPackage_GetInfo(packer.handle(), &index);
    ASSERT_EQ(length, index.length);
    EXPECT_EQ(index.seekPosition, packer.file.size());
    append(packer.file, {index.data, index.length});
    EXPECT_EQ(pictureMd5s(TempDir().write("out.mp4", packer.file)), pictureMd5s(videoFixture()));
}

// At 90000 ticks per second a 32-bit duration overflows after about 47721 s. Here 50000 s are
// 4500000000 ticks, or 2^32 + 205032704, so tkhd must hold the 64-bit value 00000001 0c388d00.
TEST(Mp4Packet, TellsTheDurationBeyondThirteenHours)
{
    PackageFrameInfo frame = video(FrameSubType::Jpeg, EncodeType::Jpeg);
    frame.frameRate = 1;
    Packer packer(ContainerType::Mp4);
    packer.input(frame, packetsOf(videoFixture({.codec = VideoCodec::Jpeg})).front().data);
    for (int second = 1; second < 50'000; ++second)
        packer.input(frame, kPFrame);

    const TempDir dir;
    EXPECT_EQ(outputOf("ffprobe -v fatal -of csv=p=0 -show_entries stream=duration:format=duration " +
                       dir.write("out.mp4", packer.stop())),
              "50000.000000\n50000.000000\n");
    EXPECT_THAT(asText(bodyOf(packer.file, "tkhd")), testing::HasSubstr(asText(fromHex("00000001 0c388d00"))));
}

constexpr size_t kFillerSize = 256 * 1024;

// Skips the filler pieces, recognised by their length alone, so gigabytes need not be written.
// Seeking to the given position keeps later pieces at their true offsets, with a gap that reads as
// zeros; no other piece may have exactly this length.
void writeAllButFiller(PackageOutputInfo* piece, void* file)
{
    if (piece->length != kFillerSize)
        static_cast<std::ofstream*>(file)->seekp(piece->position).write(asText(piece->bytes()).data(), piece->length);
}

TEST(Mp4Packet, SwitchesTo64BitSizesPastFourGibibytes)
{
    const std::string source = videoFixture({.frames = 2});
    const std::vector<MediaPacket> pictures = packetsOf(source);
    const Bytes filler(kFillerSize);
    // The larger mdat header needs 8 more bytes, which come from the free box in front. With 0 or
    // 5 bytes reserved, too little is left for a box header and free disappears; 8 bytes are just
    // enough for an empty one.
    const std::pair<uint32_t, std::string> cases[] = {{0, "ftyp mdat64 moov"},
                                                      {5, "ftyp mdat64 moov"},
                                                      {8, "ftyp free mdat64 moov"},
                                                      {5000, "ftyp free moov mdat64"}};

    const TempDir dir;
    for (const auto& [reserved, layout] : cases) {
        std::ofstream file(dir.file("out.mp4"), std::ios::binary);
        const PackageCallbacks callbacks{.user = &file, .output = writeAllButFiller};
        const PackagePtr packer(StreamPackage_Create(ContainerType::Mp4, &callbacks));
        const auto input = [&](PackageFrameInfo frame, ByteView payload) {
            frame.setPayload(payload);
            StreamPackage_InputFrame(packer.get(), &frame);
        };
        const PackageStartInfo start{.reservedHeaderLength = reserved};
        StreamPackage_Start(packer.get(), &start);
        input(video(), pictures[0].data);
        // Runs 16384 times, for exactly 4 GiB of filler between the two pictures, so the second
        // picture's offset no longer fits in 32 bits.
        for (uint64_t size = 0; size <= UINT32_MAX; size += filler.size())
            input({.frameType = FrameType::Data}, filler);
        input(video(FrameSubType::P), pictures[1].data);
        ASSERT_EQ(StreamPackage_Stop(packer.get()), kOk);
        // Flushes what the stream still buffers before the file is read back.
        file.close();

        EXPECT_EQ(layoutOf(dir.file("out.mp4")), layout);
        EXPECT_EQ(pictureMd5s(dir.file("out.mp4")), pictureMd5s(source)) << layout;
    }
}

TEST(StreamPackage, RefusesBadHandlesRecordsAndStates)
{
    for (const int type : {-1, 7, 10, 20})
        EXPECT_EQ(StreamPackage_Create(ContainerType{type}, nullptr), nullptr);
    EXPECT_EQ(StreamPackage_Stop(nullptr), kNoPacker);

    Packer packer(ContainerType::Mp4);
    PackageFrameInfo foreign = video();
    // A record whose size field differs from the expected one must be refused, even by one byte.
    --foreign.size;
    EXPECT_EQ(packer.input(foreign, kKeyFrame), kFailed);
    EXPECT_EQ(packer.input(video(), {}), kFailed);
    EXPECT_EQ(packer.input({}, kKeyFrame), kFailed);
    EXPECT_EQ(StreamPackage_InputFrame(packer.handle(), nullptr), kFailed);

    PackageRtpParam param;
    uint32_t size = sizeof(param);
    // An MP4 packer has no RTP parameters, yet the call succeeds and reports a size of 0.
    EXPECT_EQ(StreamPackage_GetRtpParam(packer.handle(), 0, &param, &size), kOk);
    EXPECT_EQ(size, 0);

    // Stopping is final: further input and a second stop both fail.
    packer.stop();
    EXPECT_EQ(packer.input(video(), kKeyFrame), kFailed);
    EXPECT_EQ(StreamPackage_Stop(packer.handle()), kFailed);

    const PackageCallbacks withoutMemory{.alloc = [](uint32_t) -> void* { return nullptr; }};
    // The temporary owner lives until the end of the full expression, so the handle stays valid
    // throughout the call.
    EXPECT_EQ(StreamPackage_Start(PackagePtr(StreamPackage_Create(ContainerType::Mp4, &withoutMemory)).get(), nullptr),
              kFailed);
}

} // namespace
} // namespace Zarvo::Test
