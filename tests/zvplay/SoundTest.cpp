/*
 * Tests the speaker and the microphone of the player library against a sound card made of files. A
 * known tone goes in as a stream, a file or a recording, and the test measures what reaches the
 * speaker file or compares the captured bytes. Each card is made before the port that uses it, so
 * it is destroyed after it and its files and environment outlast the playing.
 */
#include "support/Sound.h"
#include "zvplay/TestPort.h"

namespace Zarvo::Test {
namespace {

using namespace Play;
using namespace MediaBase;

constexpr double kToneSeconds = 0.6;

/// Mono sound alone, as a device talks.
Bytes soundStream(const std::string& format, uint8_t codec, int rate)
{
    const std::string path = toneFixture(format, rate, kToneSeconds);
    std::vector<MediaPacket> packets;
    if (format == "adts" || format == "mp2") {
        packets = packetsOf(path);
    } else {
        const Bytes samples = readFile(path);
        // Raw samples have no frames of their own, so they are cut into pieces of 320 bytes. The
        // size must be a multiple of that: 0.6 s of A-law is 4800 bytes, or 15 pieces, and of 16
        // kHz s16le 19200, or 60.
        for (size_t at = 0; at < samples.size(); at += 320)
            packets.push_back({copyOf(ByteView(samples).subspan(at, 320))});
    }

    Bytes extensions;
    ByteWriter extensionWriter(extensions);
    writeZVAVAudioFormat(extensionWriter, 1, codec, *zvavSampleRateIndex(rate));
    Bytes stream;
    ByteWriter out(stream);
    for (const MediaPacket& packet : packets)
        writeZVAVFrame(out, {.type = ZVAVFrameType::Audio}, extensions, packet.data);
    return stream;
}

// Waits for the tone to grow long enough, then measures it. For 0.6 s it must exceed 0.51 s and
// stay under 0.63 s, so sound that is played twice fails too.
void expectSourceTone(const SoundCard& card, double seconds)
{
    // A busy machine leaves gaps, and each costs a wave.
    EXPECT_TRUE(eventually([&] { return card.heard().seconds > 0.85 * seconds; })) << card.heard().seconds;
    const Tone tone = card.heard();
    EXPECT_NEAR(tone.frequency, 440, 3);
    EXPECT_NEAR(tone.amplitude, 4096, 300);
    EXPECT_LT(tone.seconds, 1.05 * seconds);
}

TEST(PlaySound, TheSpeakerGetsTheSourceToneOfEveryCodec)
{
    const std::tuple<std::string, uint8_t, int> codecs[] = {
        {"alaw", 14, 8000}, {"mulaw", 10, 8000}, {"s16le", 16, 16000}, {"adts", 26, 16000}, {"mp2", 31, 32000}};
    for (const auto& [format, codec, rate] : codecs) {
        SCOPED_TRACE(format);
        const SoundCard card;
        const TestPort port;
        port.playStream(kLiveStream, nullptr, 1, 921600);
        ASSERT_TRUE(PLAY_PlaySound(port));
        port.input(soundStream(format, codec, rate));
        expectSourceTone(card, kToneSeconds);
    }
}

TEST(PlaySound, AnMp4IsHeardWhole)
{
    const SoundCard card;
    const TestPort port;
    ASSERT_TRUE(PLAY_PlaySound(port));
    port.playFile(mp4Fixture());
    ASSERT_TRUE(port.waitForEnd());
    expectSourceTone(card, 2);
}

// The later call takes the speaker from the earlier port. With neither pictures nor speaker to
// pace it, the earlier one must still spend most of the tone's 0.6 s before it runs dry.
TEST(PlaySound, OnlyThePortThatHasTheSpeakerIsHeardAndSoundAloneSetsThePace)
{
    const Bytes stream = soundStream("alaw", 14, 8000);
    const SoundCard card;
    const TestPort earlier;
    const TestPort later;
    ASSERT_TRUE(PLAY_PlaySound(earlier));
    ASSERT_TRUE(PLAY_PlaySound(later));
    earlier.playStream(kPlaybackStream);
    const auto start = std::chrono::steady_clock::now();
    earlier.input(stream);
    ASSERT_TRUE(earlier.waitForDrain());
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    ASSERT_TRUE(PLAY_SoundOff());
    EXPECT_EQ(card.heard().seconds, 0);
}

TEST(PlaySound, TheMicrophoneGivesItsSamplesInWholeBlocksAndClosesFromItsCallback)
{
    constexpr int kBlock = 1000;
    constexpr size_t kWanted = 8000;
    struct Captured {
        Bytes samples;
        int closed = 0;
    };
    const CaptureCallback onBlock = [](const uint8_t* data, int length, void* user) {
        // EXPECT_EQ takes references, and one to kBlock would need a capture, which this lambda
        // has none of. The braces make a temporary.
        EXPECT_EQ(length, int{kBlock});
        static_cast<Watched<Captured>*>(user)->update([&](Captured& captured) {
            append(captured.samples, {data, size_t(length)});
            // The eighth block reaches 8000 bytes and closes the device from inside its own
            // callback, with the lock of the watched value held. A close that waited for the
            // running callback would hang here.
            if (captured.samples.size() >= kWanted)
                captured.closed = PLAY_CloseAudioRecord();
        });
    };

    const Bytes tone = readFile(toneFixture("s16le"));
    const SoundCard card(tone);
    Watched<Captured> captured;
    // A refused sample size must leave the recorder closed, or the next call could not open it.
    EXPECT_FALSE(PLAY_OpenAudioRecord(onBlock, 12, 8000, kBlock, 0, &captured));
    ASSERT_TRUE(PLAY_OpenAudioRecord(onBlock, 16, 8000, kBlock, 0, &captured));
    ASSERT_TRUE(captured.waitUntil([](const Captured& now) { return now.closed; }));
    EXPECT_EQ(captured.get().samples, copyOf(ByteView(tone).first(kWanted)));
    EXPECT_FALSE(PLAY_CloseAudioRecord());
}

TEST(PlaySound, FailsWithoutASoundDevice)
{
    const SoundCard card;
    // Comes after the card, whose constructor sets the same variable; the card's destructor clears
    // it again.
    setenv("SDL_AUDIODRIVER", "none of them", 1);
    const TestPort port;
    EXPECT_FALSE(PLAY_PlaySound(port));
    EXPECT_FALSE(PLAY_OpenAudioRecord([](const uint8_t*, int, void*) {}, 16, 8000, 1024, 0, nullptr));
}

} // namespace
} // namespace Zarvo::Test
