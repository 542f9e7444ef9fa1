#include "Packer.h"
#include "streampackage/avi/AviPacket.h"
#include "support/Files.h"
#include "support/PesPackets.h"
#include "support/Process.h"
#include "support/Sound.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

namespace Zarvo::Test {

namespace {

using enum ContainerType;

void packPictures(Packer& packer, const VideoOptions& options, int loops = 1)
{
    const std::vector<MediaPacket> pictures = packetsOf(videoFixture(options));
    const EncodeType codec = options.codec == VideoCodec::Mpeg4 ? EncodeType::Mpeg4 : EncodeType::H264;
    for (int loop = 0; loop < loops; ++loop) {
        for (const MediaPacket& picture : pictures) {
            // All that is no key picture goes as B, which no container may take for one.
            PackageFrameInfo frame = video(picture.key ? FrameSubType::I : FrameSubType::B, codec);
            frame.width = options.width;
            frame.height = options.height;
            frame.frameRate = options.frameRate == 25 ? 0 : options.frameRate;
            ASSERT_EQ(packer.input(frame, picture.data), kOk);
        }
    }
}

/// The bytes from `offset` on are `hex`.
void expectAt(const Bytes& file, size_t offset, const std::string& hex)
{
    const Bytes expected = fromHex(hex);
    ASSERT_LE(offset + expected.size(), file.size());
    EXPECT_EQ(copyOf(ByteView(file).subspan(offset, expected.size())), expected) << "at " << offset;
}

TEST(Packers, CarryVideoThatFfmpegDecodesAndTimes)
{
    const TempDir dir;
    const VideoOptions h264{.frameRate = 30};
    const VideoOptions mpeg4{.codec = VideoCodec::Mpeg4};
    const std::pair<ContainerType, VideoOptions> cases[] = {
        {PsStandard, {}}, {PsStandard, h264}, {PsGays, {}},     {PsGays, h264},
        {PsZv, mpeg4},    {Matroska, mpeg4},  {AsfFile, mpeg4}, {Avi, mpeg4},
    };
    for (const auto& [type, options] : cases) {
        SCOPED_TRACE(int(type));
        Packer packer(type, std::nullopt);
        packPictures(packer, options);
        const std::string path = dir.write("out", packer.stop());
        EXPECT_EQ(pictureMd5s(path), pictureMd5s(videoFixture(options)));
        const auto times = probedNumbers(path, "-show_entries frame=best_effort_timestamp_time");
        EXPECT_NEAR(times.at(45) - times.at(15), 30.0 / options.frameRate, 0.0011);
    }
}

TEST(Packers, TakePicturesLargerThanTheirBuffersAndReportShortWrites)
{
    const Bytes picture = nalUnit(0x65, 5'000'000);
    for (const ContainerType type : {AsfFile, Avi, FlvFile, Matroska, PsZv, Rtp}) {
        SCOPED_TRACE(int(type));
        size_t room = 6'000'000;
        const PackageCallbacks callbacks{.user = &room, .output = [](PackageOutputInfo* piece, void* user) {
                                             size_t& left = *static_cast<size_t*>(user);
                                             piece->length = std::min<size_t>(piece->length, left);
                                             left -= piece->length;
                                         }};
        const PackagePtr packer(StreamPackage_Create(type, &callbacks));
        const PackageStartInfo start;
        PackageFrameInfo frame = video();
        frame.setPayload(picture);
        EXPECT_EQ(StreamPackage_Start(packer.get(), &start), kOk);
        // A program stream's first pictures wait for its first sound, which comes first here.
        if (type == PsZv) {
            PackageFrameInfo sound = audio(EncodeType::MpegAudio, 16000);
            const Bytes mp2 = fromHex("fff3");
            sound.setPayload(mp2);
            EXPECT_EQ(StreamPackage_InputFrame(packer.get(), &sound), kOk);
        }
        EXPECT_EQ(StreamPackage_InputFrame(packer.get(), &frame), kOk);
        EXPECT_LT(room, 1'000'000);
        EXPECT_EQ(StreamPackage_InputFrame(packer.get(), &frame), kFailed);
        room = 1'000'000;
        EXPECT_EQ(StreamPackage_Stop(packer.get()), kFailed);
    }
}

// ASF, FLV and AVI begin with a picture: the sound before it waits and is written behind it. Where no picture comes, or
// more sound comes first than is kept, the caller is told that it was left out.
TEST(Packers, KeepTheSoundBeforeTheFirstPictureOrSayThatTheyLeftItOut)
{
    const TempDir dir;
    const PackageFrameInfo sound = audio(EncodeType::Pcm16, 22050);
    const Bytes tenthOfASecond(4410);
    for (const ContainerType type : {AsfFile, AsfStream, FlvFile, FlvStream, Avi}) {
        SCOPED_TRACE(int(type));
        {
            Packer alone(type, std::nullopt);
            EXPECT_EQ(alone.input(sound, tenthOfASecond), kOk);
            EXPECT_EQ(StreamPackage_Stop(alone.handle()), kFailed);
            // AVI has written its headers at the start.
            if (!alone.file.empty()) {
                EXPECT_TRUE(probedNumbers(dir.write("alone", alone.file), "-show_entries stream=sample_rate").empty());
            }
        }
        Packer packer(type, std::nullopt);
        int kept = 0;
        // What is kept is bounded, by more than a time-lapse camera's pictures keep their sound waiting.
        constexpr int kMostTried = 10000;
        while (kept < kMostTried && packer.input(sound, tenthOfASecond) == kOk)
            ++kept;
        EXPECT_LT(kept, kMostTried);
        EXPECT_GE(kept, 30);
        ASSERT_EQ(packer.input(video(), fromHex("000001 65")), kOk);
        const std::string path = dir.write("out", packer.stop());
        double samples = 0;
        for (const double count : probedNumbers(path, "-select_streams a:0 -show_entries frame=nb_samples"))
            samples += count;
        EXPECT_EQ(samples, kept * 2205.0);
    }
}

TEST(MkvPacket, KeepsTimeAndKeyFramesForSeventySeconds)
{
    const TempDir dir;
    for (const int rate : {25, 30}) {
        const VideoOptions options{.width = 64, .height = 48, .frameRate = rate, .frames = 2 * rate, .keyInterval = 20};
        Packer packer(Matroska);
        packPictures(packer, options, 35);
        const std::string path = dir.write("out.mkv", packer.stop());

        const auto source = pictureMd5s(videoFixture(options));
        const auto decoded = pictureMd5s(path);
        const auto times = probedNumbers(path, "-show_entries packet=pts");
        ASSERT_EQ(decoded.size(), 70 * rate);
        for (size_t i = 0; i < decoded.size(); ++i) {
            ASSERT_EQ(decoded[i], source[i % source.size()]);
            ASSERT_EQ(times.at(i), i * 1000 / rate);
        }
        EXPECT_EQ(probedNumbers(path, "-read_intervals 68.1%+#1 -show_entries packet=pts").at(0), 68'000);
    }
}

TEST(MkvPacket, LaysOutBlocksAndCues)
{
    Packer packer(Matroska);
    EXPECT_EQ(packer.input(audio(EncodeType::Aac), noise(4)), kFailed);
    packer.input(video(FrameSubType::P), fromHex("00000001 6742001e 000001 68ce"));
    packer.input(video(), fromHex("000001 65"));
    packer.input(video(FrameSubType::B), nalUnit(0x01, 70'000));
    packer.input(video(), fromHex("000001 65"));
    const Bytes& file = packer.stop();

    expectAt(file, 47, "18538067 01 000000000115c1 114d9b74 b3 4dbb8e 53ab84 1549a966 53ac84 000001f4");
    expectAt(file, 559, "1549a966 01 00000000000032 2ad7b1 83 0f4240 4461 88");
    expectAt(file, 685, "63a2 91 01 42001e ff e1 0004 6742001e 01 0002 68ce e088 b0820140 ba8200f0 ec");
    expectAt(file, 1059, "1f43b675 01 00000000011192 e7820000 a389 81 0000 80 0000000165 a3211174 81 0028 00");
    expectAt(file, file.size() - 47,
             "bb95 b384 00000000 b78d f78101 f184 000003e8 f082 0004"
             "bb96 b384 00000050 b78e f78101 f184 000003e8 f083 011187");
}

TEST(MkvPacket, StatesPixelsThatAreNotSquareByTheDisplaySize)
{
    // 320 by 240 pixels of 4:3 are shown as 16:9: at 427 by 240 only to the nearest pixel, so at three times the size.
    // A shape that whole pixels state keeps the height; square pixels state none.
    const std::pair<uint32_t, std::string> cases[] = {
        {3, "e096 b0820140 ba8200f0 54b0820500 54ba8202d0 54b28100 ec"},
        {2, "e096 b0820140 ba8200f0 54b0820280 54ba8200f0 54b28100 ec"},
        {4, "e088 b0820140 ba8200f0 ec"},
    };
    for (const auto& [height, expected] : cases) {
        SCOPED_TRACE(height);
        Packer packer(Matroska);
        PackageFrameInfo picture = video();
        picture.pixelAspectWidth = 4;
        picture.pixelAspectHeight = height;
        packer.input(picture, fromHex("00000001 6742001e 000001 68ce 000001 65"));
        expectAt(packer.stop(), 705, expected);
    }
}

TEST(FlvPacket, TimesSoundFromTheLastPictureAndGoesOnPastFiveHours)
{
    PackageFrameInfo picture = video();
    picture.frameRate = 1;
    Packer packer(FlvFile);
    for (int second = 0; second <= 18'000; ++second)
        packer.input(picture, fromHex("000001 65"));
    const size_t end = packer.file.size();
    packer.input(audio(EncodeType::Pcm16, 11025, 2), Bytes(880));
    // FLV's PCM has four rates and 8 or 16 bits: what it cannot state is refused, not written under another rate.
    PackageFrameInfo wide = audio(EncodeType::Pcm16, 22050);
    wide.bitsPerSample = 24;
    EXPECT_EQ(packer.input(audio(EncodeType::Pcm16, 16000), Bytes(2)), kFailed);
    EXPECT_EQ(packer.input(wide, Bytes(3)), kFailed);
    packer.input(audio(EncodeType::Pcm16, 22050), Bytes(2));
    const Bytes& file = packer.stop();

    expectAt(file, 0, "464c56 01 05 00000009 00000000 12 00010c");
    expectAt(file, 296, "09 000010 00000000 000000 17 00");
    expectAt(file, end - 25,
             "09 00000a 12a880 01 000000 17 01 000000 0000000165 00000015 08 000371 12a880 01 000000 37");
    expectAt(file, file.size() - 38, "08 000003 12a893 01 000000 3a 0000 0000000e 09 000005 12ac68 01 000000 1702");
}

TEST(AsfPacket, CutsFramesIntoPacketsAndIndexesEachSecond)
{
    Packer packer(AsfFile);
    packer.input(video(), nalUnit(0x65, 5000));
    packer.input(audio(EncodeType::G711A), Bytes(320));
    packer.input(audio(EncodeType::G711A), Bytes(320));
    for (int i = 1; i < 50; ++i)
        packer.input(video(i == 20 ? FrameSubType::I : FrameSubType::P), nalUnit(0x41, 10));
    const Bytes& file = packer.stop();

    ASSERT_EQ(file.size(), 818 + 54 * 2076 + 56 + 2 * 6);
    expectAt(file, 16, "0003000000000000 04000000 01 02");
    // Played until the last picture ends: 2 s.
    expectAt(file, 86, "3600000000000000 002d310100000000 002d310100000000");
    expectAt(file, 818 + 2 * 2076, "820000 90 5d 7804 00000000 0000 81 01 00100000 08 88130000 00000000");
    expectAt(file, 818 + 4 * 2076, "820000 90 5d c006 28000000 0000 82 02 00000000 08 40010000 28000000");
    expectAt(file, file.size() - 16, "02000000 00000000 0300 18000000 0100");
}

// The header states how long a picture lasts, which GStreamer reads as the rate: rates of no whole number of pictures
// a second keep their fraction.
TEST(AsfPacket, StatesTheLengthOfAPictureAtRatesOfNoWholeNumber)
{
    const TempDir dir;
    const std::vector<MediaPacket> pictures = packetsOf(videoFixture({.frames = 5}));
    const std::pair<uint32_t, std::string> cases[] = {
        {7200, "framerate=(fraction)25/2"},            // 12.5 a second
        {180000, "framerate=(fraction)1/2"},           // one every 2 s
        {3754, "framerate=(fraction)10000000/417111"}, // 24000/1001, to the 90 kHz tick
    };
    for (const auto& [ticks, stated] : cases) {
        SCOPED_TRACE(ticks);
        Packer packer(AsfFile);
        for (const MediaPacket& picture : pictures) {
            PackageFrameInfo frame = video(picture.key ? FrameSubType::I : FrameSubType::P, EncodeType::H264);
            frame.frameRate = 90000 / ticks;
            frame.frameDuration = ticks;
            ASSERT_EQ(packer.input(frame, picture.data), kOk);
        }
        const std::string path = dir.write("out.asf", packer.stop());
        const std::string caps =
            outputOf("timeout 60 gst-launch-1.0 -v filesrc location=" + path + " ! asfdemux ! video/x-h264 ! fakesink");
        EXPECT_THAT(caps, testing::HasSubstr(stated));
    }
}

TEST(WavPacket, KeepsEveryFrameAndExpandsAlaw)
{
    Packer packer(Wav);
    EXPECT_EQ(packer.input(video(), noise(4)), kFailed);
    packer.input(audio(EncodeType::Pcm16), fromHex("0102"));
    EXPECT_EQ(packer.input(audio(EncodeType::Aac), fromHex("ffff")), kFailed);
    packer.input(audio(EncodeType::G711A), fromHex("d5 55"));
    EXPECT_EQ(packer.stop(),
              fromHex("52494646 2a000000 57415645 666d7420 10000000 0100 0100 401f0000 803e0000 0200 1000"
                      "64617461 06000000 0102 0800 f8ff"));
}

TEST(WavPacket, StatesTheRateAndChannelsOfItsFirstFrame)
{
    Packer packer(Wav);
    packer.input(audio(EncodeType::Pcm16, 16000, 2), fromHex("01020304"));
    EXPECT_EQ(packer.stop(),
              fromHex("52494646 28000000 57415645 666d7420 10000000 0100 0200 803e0000 00fa0000 0400 1000"
                      "64617461 04000000 01020304"));
}

TEST(WavPacket, RefusesWhatItsSizesCannotState)
{
    uint64_t fileSize = 0;
    const PackageCallbacks callbacks{.user = &fileSize, .output = [](PackageOutputInfo* piece, void* user) {
                                         uint64_t& size = *static_cast<uint64_t*>(user);
                                         size = std::max(size, piece->position + piece->length);
                                     }};
    const PackagePtr packer(StreamPackage_Create(Wav, &callbacks));
    ASSERT_EQ(StreamPackage_Start(packer.get(), nullptr), kOk);
    const Bytes samples(1 << 20);
    PackageFrameInfo frame = audio(EncodeType::Pcm16);
    frame.setPayload(samples);
    for (int i = 0; i < 4095; ++i)
        ASSERT_EQ(StreamPackage_InputFrame(packer.get(), &frame), kOk);
    EXPECT_EQ(StreamPackage_InputFrame(packer.get(), &frame), kFileFull);
    EXPECT_EQ(StreamPackage_Stop(packer.get()), kOk);
    EXPECT_EQ(fileSize, 44 + 4095 * samples.size());
}

TEST(AviPacket, TimesSoundByItsChannels)
{
    const TempDir dir;
    // Sources state the bits of G.711 either as coded or as decoded.
    const std::pair<EncodeType, int> formats[] = {
        {EncodeType::Pcm16, 16}, {EncodeType::G711A, 16}, {EncodeType::G711A, 8}};
    for (const auto& [codec, bits] : formats) {
        for (const int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << int(codec) << ": " << channels << " x " << bits);
            Packer packer(Avi, PackageStartInfo{.videoDescription = {1, EncodeType::H264, 320, 240, 25},
                                                .audioDescription = {1, codec, channels, bits, 8000}});
            packPictures(packer, {});
            for (int half = 0; half < 4; ++half)
                packer.input(audio(codec), Bytes(4000 * channels * (codec == EncodeType::Pcm16 ? 2 : 1)));
            const std::string path = dir.write("out.avi", packer.stop());
            const double last = probedNumbers(path, "-select_streams a -show_entries packet=pts_time").back();
            EXPECT_THAT(last, testing::AllOf(testing::Ge(1.5), testing::Lt(2)));
        }
    }
}

PackageHandle aviStream(const PackageCallbacks& callbacks)
{
    return new CAviPacket(Avi, callbacks, AviForm::Stream);
}

/// A file's AVI packer, or a stream's, made in `made`.
Packer& aviPacker(std::optional<Packer>& made, bool stream)
{
    if (stream)
        made.emplace(aviStream);
    else
        made.emplace(Avi, std::nullopt);
    return *made;
}

TEST(AviPacket, StreamGoesOutInOrderOnceItCanStateBothStreams)
{
    const TempDir dir;
    Packer packer(aviStream);
    const std::vector<MediaPacket> pictures = packetsOf(videoFixture());
    for (const MediaPacket& picture : pictures) {
        ASSERT_EQ(packer.input(video(picture.key ? FrameSubType::I : FrameSubType::P), picture.data), kOk);
        if (&picture == &pictures.front()) {
            EXPECT_TRUE(packer.file.empty()) << "the header goes out before the sound's stream is known";
        }
        ASSERT_EQ(packer.input(audio(EncodeType::G711A), Bytes(320, 0xD5)), kOk);
    }
    const std::string path = dir.write("out.avi", packer.stop());

    EXPECT_FALSE(packer.rewrote);
    // "RIFF" and "movi" without an end; the main header's flags without an index, and two streams.
    expectAt(packer.file, 0, "52494646 ffffffff 41564920");
    expectAt(packer.file, 44, "00080000 00000000 00000000 02000000");
    expectAt(packer.file, 4116, "4c495354 ffffffff 6d6f7669");
    EXPECT_EQ(asText(packer.file).find("idx1"), std::string_view::npos);
    EXPECT_EQ(outputOf("ffprobe -v error -of csv=p=0 -show_entries stream=codec_name " + path), "h264\npcm_alaw\n");
    EXPECT_EQ(outputOf("ffprobe -v error -count_frames -of csv=p=0 -select_streams v -show_entries "
                       "stream=nb_read_frames " +
                       path),
              std::to_string(pictures.size()) + "\n");
}

TEST(AviPacket, StreamLeavesOutSoundThatComesAfterItsHeader)
{
    Packer packer(aviStream);
    const std::vector<MediaPacket> pictures = packetsOf(videoFixture());
    // Two seconds of pictures without sound.
    for (const MediaPacket& picture : pictures)
        ASSERT_EQ(packer.input(video(picture.key ? FrameSubType::I : FrameSubType::P), picture.data), kOk);
    ASSERT_FALSE(packer.file.empty());
    EXPECT_EQ(packer.input(audio(EncodeType::G711A), Bytes(320, 0xD5)), kFailed);
    packer.stop();
    expectAt(packer.file, 56, "01000000");
    EXPECT_EQ(asText(packer.file).find("01wb"), std::string_view::npos);
}

// AVI's sound has no times: where it starts is stated in its stream's header, which GStreamer does not read. Sound
// that starts seconds behind the pictures, or 80 ms behind pictures of 5 a second, begins with as much silence
// instead; sound that starts as near to them as a camera's keeps its header's start and its bytes.
TEST(AviPacket, LeadsInSoundThatStartsBehindThePicturesWithSilence)
{
    struct Case {
        uint32_t rate;        ///< Pictures a second.
        int64_t behind;       ///< In ticks of 90 kHz after the first picture is shown.
        uint32_t silentBytes; ///< Of G.711 at 8 kHz ahead of the sound.
        uint32_t statedStart; ///< In the stream's units, of two bytes of G.711 stated as 16 bits.
    };
    const Case cases[] = {{25, 90000, 8000, 0}, {25, 1800, 0, 80}, {25, 0, 0, 0}, {5, 7200, 640, 0}, {5, 1800, 0, 80}};
    const std::vector<MediaPacket> pictures = packetsOf(videoFixture());
    for (const bool stream : {false, true}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(testing::Message()
                         << (stream ? "stream, " : "file, ") << test.rate << " a second, " << test.behind);
            const int64_t step = 90000 / test.rate;
            std::optional<Packer> made;
            Packer& packer = aviPacker(made, stream);
            PackageFrameInfo sound = audio(EncodeType::G711A);
            for (size_t index = 0; index < pictures.size(); ++index) {
                PackageFrameInfo picture = video(pictures[index].key ? FrameSubType::I : FrameSubType::P);
                picture.frameRate = test.rate;
                picture.presentationTime = static_cast<int64_t>(index) * step;
                ASSERT_EQ(packer.input(picture, pictures[index].data), kOk);
                sound.presentationTime = test.behind + static_cast<int64_t>(index) * step;
                ASSERT_EQ(packer.input(sound, Bytes(320, 0x55)), kOk);
            }
            packer.stop();
            const std::string_view file = asText(packer.file);
            const size_t header = file.find("auds");
            ASSERT_NE(header, std::string_view::npos);
            uint32_t start = 0;
            for (size_t byte = 4; byte-- > 0;)
                start = start << 8 | static_cast<uint8_t>(file[header + 28 + byte]);
            EXPECT_EQ(start, test.statedStart);
            const size_t chunk = file.find("01wb", file.find("movi"));
            ASSERT_NE(chunk, std::string_view::npos);
            const std::string_view first = file.substr(chunk + 8, test.silentBytes + 320);
            EXPECT_EQ(first.find_first_not_of('\xD5'), test.silentBytes);
        }
    }
}

// Sound of codecs that AVI carries as they come, which starts well behind the first picture and leaves out 400 ms in
// its middle: ffmpeg and GStreamer both hear it set in where the source has it, and for as long, in a file and in a
// stream.
TEST(AviPacket, LeadsInLateSoundOfEveryCodecWithASilenceOfItsOwn)
{
    const TempDir dir;
    const std::string tone = "-f lavfi -i sine=f=440:d=1:r=8000 ";
    const Bytes msAdpcmWav = readFile(fixture(tone + "-c:a adpcm_ms -block_size 256 -f wav", "wav"));
    struct Case {
        std::string name;
        EncodeType codec;
        Bytes bytes;
        size_t frameSize;
        int64_t frameTicks; ///< Of 90 kHz.
    };
    const auto g726 = [&](int kbits) {
        return readFile(fixture(tone + "-c:a g726le -b:a " + std::to_string(kbits) + "k -f g726le", "g726"));
    };
    const Case cases[] = {
        {"G.726 at 40 kbit/s", EncodeType::G726At40, g726(40), 100, 1800},
        {"G.726 at 32 kbit/s", EncodeType::G726At32, g726(32), 80, 1800},
        {"G.726 at 24 kbit/s", EncodeType::G726At24, g726(24), 60, 1800},
        // Blocks of 500 samples, each a chunk of its own.
        {"MS ADPCM", EncodeType::MsAdpcm, copyOf(ByteView(msAdpcmWav).subspan(asText(msAdpcmWav).find("data") + 8)),
         256, 5625},
        // The kit's first code for it.
        {"mu-law", EncodeType{10}, readFile(toneFixture("mulaw", 8000, 1)), 160, 1800},
    };
    const std::vector<MediaPacket> pictures = packetsOf(videoFixture());
    for (const bool stream : {false, true}) {
        for (const Case& sound : cases) {
            for (const int64_t delay : {18000, 90000}) {
                const std::string what = sound.name + (stream ? " in a stream, " : " in a file, ") +
                                         std::to_string(delay / 90) + " ms behind";
                SCOPED_TRACE(what);
                std::optional<Packer> made;
                Packer& packer = aviPacker(made, stream);
                PackageFrameInfo frame = audio(sound.codec);
                const size_t frames = (sound.bytes.size() + sound.frameSize - 1) / sound.frameSize;
                const auto timeOf = [&](size_t index) {
                    constexpr int64_t kGap = 36000;
                    return delay + static_cast<int64_t>(index) * sound.frameTicks + (index >= frames / 2 ? kGap : 0);
                };
                const auto inputSound = [&](size_t index) {
                    frame.presentationTime = timeOf(index);
                    const size_t at = index * sound.frameSize;
                    return packer.input(
                        frame, ByteView(sound.bytes).subspan(at, std::min(sound.frameSize, sound.bytes.size() - at)));
                };
                size_t next = 0;
                for (size_t index = 0; index < pictures.size(); ++index) {
                    PackageFrameInfo picture = video(pictures[index].key ? FrameSubType::I : FrameSubType::P);
                    picture.presentationTime = static_cast<int64_t>(index) * 3600;
                    ASSERT_EQ(packer.input(picture, pictures[index].data), kOk);
                    // Each frame of sound beside the picture that it starts with, and the rest behind the last.
                    const bool last = index + 1 == pictures.size();
                    for (; next < frames && (last || timeOf(next) < picture.presentationTime + 3600); ++next)
                        ASSERT_EQ(inputSound(next), kOk);
                }
                const std::string path = dir.write("late.avi", packer.stop());
                for (const auto& [player, heard] :
                     {std::pair("ffmpeg", heardByFfmpeg(path)), std::pair("GStreamer", heardByGStreamer(dir, path))}) {
                    EXPECT_NEAR(heard.start, delay / 90000.0, 0.04) << player;
                    EXPECT_NEAR(heard.length, 1.4, 0.04) << player;
                }
            }
        }
    }
}

/// An AVI file of pictures padded to 8 MiB, whose padding becomes holes in the file: the 128th takes its first RIFF
/// past 1 GiB.
class PaddedAvi {
public:
    static constexpr size_t kPaddedSize = 8 << 20;
    static constexpr size_t kPicturesInFirstRiff = 128;

    PaddedAvi() : m_file(path(), std::ios::binary) { StreamPackage_Start(m_packer.get(), nullptr); }

    std::string path() const { return m_dir.file("out.avi"); }

    /// The first 128 pictures padded, the others as they are.
    int input(PackageFrameInfo frame, ByteView data)
    {
        std::fill(std::ranges::copy(data, m_padded.begin()).out, m_padded.begin() + kKept, 0);
        frame.setPayload(m_pictures++ < kPicturesInFirstRiff ? ByteView(m_padded) : data);
        return StreamPackage_InputFrame(m_packer.get(), &frame);
    }

    int inputSound(PackageFrameInfo frame)
    {
        frame.setPayload(ByteView(m_padded).first(100));
        return StreamPackage_InputFrame(m_packer.get(), &frame);
    }

    int stop()
    {
        const int result = StreamPackage_Stop(m_packer.get());
        m_file.close();
        return result;
    }

private:
    static constexpr uint32_t kKept = 30'000;

    const TempDir m_dir;
    std::ofstream m_file;
    const PackageCallbacks m_callbacks{.user = &m_file, .output = [](PackageOutputInfo* written, void* user) {
                                           const ByteView kept =
                                               written->bytes().first(std::min(written->length, kKept));
                                           static_cast<std::ofstream*>(user)->seekp(written->position) << asText(kept);
                                       }};
    const PackagePtr m_packer{StreamPackage_Create(Avi, &m_callbacks)};
    Bytes m_padded = Bytes(kPaddedSize);
    size_t m_pictures = 0;
};

TEST(AviPacket, GoesOnAsOpenDmlPastOneGibibyte)
{
    constexpr size_t kPaddedSize = PaddedAvi::kPaddedSize;
    PaddedAvi avi;
    const std::string path = avi.path();
    const std::vector<MediaPacket> pictures = packetsOf(videoFixture());
    for (size_t i = 0; i < 150; ++i) {
        const MediaPacket& picture = pictures[i % pictures.size()];
        ASSERT_EQ(avi.input(video(picture.key ? FrameSubType::I : FrameSubType::P), picture.data), kOk);
    }
    avi.inputSound(audio(EncodeType::G711A));
    ASSERT_EQ(avi.stop(), kOk);

    // Seeking there takes the super index and the second RIFF's own.
    const auto source = pictureMd5s(videoFixture());
    EXPECT_EQ(pictureMd5s(path, "-ss 5"), std::vector(source.begin() + 25, source.end()));
    const std::string secondRiff = outputOf("tail -c +" + std::to_string(128 * kPaddedSize) + " " + path);
    EXPECT_THAT(secondRiff, testing::AllOf(testing::HasSubstr("AVIXLIST"), testing::Not(testing::HasSubstr("01wb"))));
    const Bytes head = copyOf(asBytes(outputOf("head -c 4128 " + path)));
    expectAt(head, 48, "80000000");
    expectAt(head, 212, "696e6478 00040000 0400 0000 02000000 30306463");
    expectAt(head, 1252, "6f646d6c 646d6c68 f8000000 96000000");
    // The stream's header counts the pictures of every RIFF; only the main header keeps to the first.
    EXPECT_EQ(
        outputOf("ffprobe -v error -of csv=p=0 -select_streams v -show_entries stream=nb_frames,duration " + path),
        "6.000000,150\n");
}

// An I picture that B pictures follow, which are shown before it, is no place to begin, also where it is the last
// picture of a RIFF and the B pictures go into the next.
TEST(AviPacket, TakesNoIPictureThatBPicturesFollowForAKeyFrameAcrossRiffs)
{
    const auto subtypeOf = [](size_t index) {
        if (index == 51 || index == PaddedAvi::kPicturesInFirstRiff)
            return FrameSubType::B;
        if (index % 25 == 0 || index == PaddedAvi::kPicturesInFirstRiff - 1)
            return FrameSubType::I;
        return FrameSubType::P;
    };
    PaddedAvi avi;
    const std::vector<MediaPacket> pictures = packetsOf(videoFixture());
    for (size_t i = 0; i < 150; ++i)
        ASSERT_EQ(avi.input(video(subtypeOf(i)), pictures[i % pictures.size()].data), kOk);
    ASSERT_EQ(avi.stop(), kOk);

    const std::vector<size_t> keys = {0, 25, 75, 100, 125};
    // GStreamer takes the key frames from the OpenDML indexes; the others are its delta units.
    std::vector<size_t> shownKeys;
    std::istringstream buffers(outputOf("timeout 60 gst-launch-1.0 -v filesrc location=" + avi.path() +
                                        " ! avidemux ! fakesink silent=false"));
    size_t index = 0;
    for (std::string line; std::getline(buffers, line);) {
        if (line.find(" chain ") == std::string::npos)
            continue;
        if (line.find("delta-unit") == std::string::npos)
            shownKeys.push_back(index);
        ++index;
    }
    EXPECT_EQ(index, 150u);
    EXPECT_EQ(shownKeys, keys);
    // The first RIFF's "idx1", one entry for each of its pictures.
    std::ifstream file(avi.path(), std::ios::binary);
    const auto le32At = [&](uint64_t position) {
        uint8_t bytes[4] = {};
        file.seekg(static_cast<std::streamoff>(position)).read(reinterpret_cast<char*>(bytes), 4);
        return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
    };
    const uint64_t riffEnd = 8 + uint64_t{le32At(4)};
    const uint64_t entries = riffEnd - 16 * PaddedAvi::kPicturesInFirstRiff;
    ASSERT_EQ(le32At(entries - 4), 16 * PaddedAvi::kPicturesInFirstRiff);
    std::vector<size_t> legacyKeys;
    for (size_t entry = 0; entry < PaddedAvi::kPicturesInFirstRiff; ++entry) {
        if (le32At(entries + 16 * entry + 4) & 0x10)
            legacyKeys.push_back(entry);
    }
    EXPECT_EQ(legacyKeys, keys);
}

/// What ffprobe reads of the 8 kHz sound of a file: its codec, the length that its stream states and that of its
/// decoded samples, in seconds.
struct ProbedSound {
    std::string codec;
    double statedSeconds = 0;
    double decodedSeconds = 0;
};

ProbedSound probeSound(const std::string& path)
{
    const std::string probe = "ffprobe -v error -select_streams a -of csv=p=0 ";
    const ProcessResult stream = run(probe + "-show_entries stream=codec_name " + path);
    EXPECT_EQ(stream.exitCode, 0) << stream.err;
    ProbedSound sound{.codec = stream.out.substr(0, stream.out.find('\n'))};
    // Until the end of the last packet.
    const std::vector<double> starts = probedNumbers(path, "-select_streams a -show_entries packet=pts_time");
    if (starts.size() > 1)
        sound.statedSeconds = starts.back() + (starts.back() - starts.front()) / double(starts.size() - 1);
    std::istringstream frames(run(probe + "-show_entries frame=nb_samples " + path).out);
    for (double samples = 0; frames >> samples;)
        sound.decodedSeconds += samples / 8000;
    return sound;
}

/// How long the sound of a file lasts as GStreamer decodes it, in seconds.
double gstreamerSoundSeconds(const std::string& path)
{
    const std::string pcm = path + ".pcm";
    const ProcessResult played = run("timeout 20 gst-launch-1.0 -q filesrc location=" + path +
                                     " ! decodebin name=d d. ! queue ! audio/x-raw ! audioconvert ! audioresample ! "
                                     "audio/x-raw,format=S16LE,channels=1,rate=8000 ! filesink location=" +
                                     pcm + " d. ! queue ! video/x-raw ! fakesink");
    EXPECT_EQ(played.exitCode, 0) << played.out << played.err;
    return std::filesystem::exists(pcm) ? static_cast<double>(std::filesystem::file_size(pcm)) / 2 / 8000 : 0;
}

TEST(Packers, NameAndTimeTheSpeechCodecsAsPlayersReadThem)
{
    const TempDir dir;
    struct Case {
        EncodeType codec;
        std::string name; ///< ffmpeg's
        uint32_t bytesPerSecond;
        std::string bytes;          ///< Two seconds of them, made by ffmpeg; empty for bytes of any value.
        bool gstreamerReads = true; ///< Its AVI reader names no G.729.
        size_t frameSize = 0;       ///< The bytes of each frame; 0 for frames of 20 ms.
        double seconds = 2;         ///< Of the sound decoded.
    };
    // Two seconds of MS ADPCM in eight blocks, the last one padded, which come from a WAV file.
    const Bytes msAdpcmWav = readFile(fixture("-f lavfi -i sine=f=440:d=2:r=8000 -c:a adpcm_ms -f wav", "wav"));
    const TempDir blocks;
    const std::string msAdpcm =
        blocks.write("blocks", copyOf(ByteView(msAdpcmWav).subspan(asText(msAdpcmWav).find("data") + 8)));
    const Case cases[] = {
        {EncodeType::G729, "g729", 1000, "", false},
        {EncodeType::G726At32, "adpcm_g726", 4000,
         fixture("-f lavfi -i sine=f=440:d=2:r=8000 -c:a g726le -b:a 32k -f g726le", "g726")},
        {EncodeType::G726At24, "adpcm_g726", 3000,
         fixture("-f lavfi -i sine=f=440:d=2:r=8000 -c:a g726le -b:a 24k -f g726le", "g723")},
        // Decoders read its blocks by the block size, samples to a block and coefficients that its format states.
        {EncodeType::MsAdpcm, "adpcm_ms", 4023, msAdpcm, true, 1024, 16288.0 / 8000},
    };
    for (const ContainerType type : {Avi, AsfFile}) {
        for (const Case& sound : cases) {
            SCOPED_TRACE(sound.name + " " + std::to_string(sound.bytesPerSecond) + " in " + std::to_string(int(type)));
            Packer packer(type, std::nullopt);
            packPictures(packer, {});
            Bytes bytes(2 * sound.bytesPerSecond, 0x5A);
            if (!sound.bytes.empty())
                bytes = readFile(sound.bytes);
            const size_t frameSize = sound.frameSize != 0 ? sound.frameSize : sound.bytesPerSecond / 50;
            for (size_t at = 0; at + frameSize <= bytes.size(); at += frameSize)
                ASSERT_EQ(packer.input(audio(sound.codec), ByteView(bytes).subspan(at, frameSize)), kOk);
            const std::string path = dir.write("out.avi", packer.stop());
            const ProbedSound probed = probeSound(path);
            EXPECT_EQ(probed.codec, sound.name);
            EXPECT_NEAR(probed.statedSeconds, sound.seconds, 0.04);
            EXPECT_NEAR(probed.decodedSeconds, sound.seconds, 0.04);
            if (sound.gstreamerReads) {
                EXPECT_NEAR(gstreamerSoundSeconds(path), sound.seconds, 0.04);
            }
            if (!sound.bytes.empty()) {
                // The tone as it was coded, not one of code words taken in the wrong order.
                const Tone tone = measureTone(asBytes(outputOf(kFfmpeg + "-i " + path + " -map 0:a -f s16le -")), 8000);
                EXPECT_NEAR(tone.frequency, 440, 5);
                EXPECT_NEAR(tone.amplitude, 4096, 200);
            }
        }
    }
}

} // namespace

} // namespace Zarvo::Test
