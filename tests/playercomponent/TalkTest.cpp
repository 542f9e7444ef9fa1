/*
 * Checks the talk path from the bottom up: the encoders against known bytes, the two packers
 * against known headers, a Talker whose stream is replaced by a recorder, and finally the whole
 * adapter against a camera process. The Talk fixture is both the owner of the adapter and its
 * listener, so what the adapter reports ends up in the list of events that the tests compare. The
 * last two tests need a sound card and a camera that stay alive for longer than the talk.
 */
#include "Fixtures.h"
#include "playercomponent/log/Log.h"
#include "playercomponent/talker/AudioTalkAdapter.h"
#include "playercomponent/talker/Talker.h"
#include "support/CameraProcess.h"
#include "support/Sound.h"
#include "support/WireTap.h"

#include <cstring>

namespace Zarvo::QMCommon {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// The URL and the key go into the JSON text unescaped, so neither may hold a quote or a backslash.
// Sampling starts only after startTalk has succeeded; otherwise start gives kFailed without
// touching the microphone.
struct Talk : Events, IWinTalkerListener {
    int start(const std::string& url, int encodeType = 14, int sampleDepth = 16)
    {
        adapter.createAudioTalker(Infra::formatString(
            R"({"url":"%s","psk":"%s","encodeType":%d,"sampleRate":8000,"sampleDepth":%d,"packType":0})", url.c_str(),
            kDeviceKey.c_str(), encodeType, sampleDepth));
        // Set before startTalk, so that a result which comes during the start is noted too.
        adapter.setWinTalkerListener(this);
        return adapter.startTalk(3000) == kSucceeded ? adapter.startSampleAudio() : kFailed;
    }

    void onTalkStarted() override { note("started"); }
    void onTalkResult(int code, int type) override { note("result", code, type); }

    // Runs before the adapter and the event list are destroyed, so late callbacks still find both.
    ~Talk() override { adapter.stopTalk(3000); }

    AudioTalkAdapter adapter;
};

TEST(TalkAudio, EncodesTheMagnitudeAndTheSign)
{
    // 0, -3, 16, -16, 32767, -32768, and half a sample.
    const Bytes pcm = fromHex("0000 fdff 1000 f0ff ff7f 0080 11");
    // The 13 bytes are six little-endian samples and a stray byte. G.711 gives one byte for each
    // whole sample, so six; Pcm16 hands back all 13.
    const std::pair<TalkEncodeType, Bytes> cases[] = {{TalkEncodeType::G711A, fromHex("d5 55 d4 54 aa 2a")},
                                                      {TalkEncodeType::G711U, fromHex("ff 7f fd 7d 80 00")},
                                                      {TalkEncodeType::Pcm16, pcm}};
    for (const auto& [type, expected] : cases) {
        const auto encoder = CAudioEncoderManager::getAudioEncoder(type);
        // The 28 bytes are left free in front of the sound for a header, which is why the result
        // is read from offset 28.
        const size_t length = encoder->encode(pcm, 28).value();
        EXPECT_EQ(copyOf(encoder->buffer().subspan(28, length)), expected);
        // 8192 bytes behind that offset must be refused by each encoder, even where the output
        // would be half as long.
        EXPECT_FALSE(encoder->encode(Bytes(8192), 28));
    }
}

TEST(TalkAudio, PacksBothHeaders)
{
    Bytes buffer(600);
    const TalkAudioFormat ulaw = {TalkEncodeType::G711U, 8000, 16};
    // The last two bytes, 00 02, are the payload's length in little-endian order: 0x0200 is 512.
    EXPECT_EQ(copyOf(OldPacker().pack(buffer, 512, ulaw, false).first(8)), fromHex("000001f0 0a 02 0002"));
    EXPECT_EQ(OldPacker().pack(buffer, 512, {TalkEncodeType::Pcm16, 44100, 16}, false).size(), 520u);
    EXPECT_EQ(copyOf(ByteView(buffer).subspan(4, 2)), fromHex("0c 08"));

    ZVAVAudioPacker packer;
    packer.pack(buffer, 512, ulaw, false);
    const ByteView second = packer.pack(buffer, 512, ulaw, false);
    // 24020000 is 548 in little-endian order: 28 bytes of header, 512 of sound and 8 of trailer.
    // The trailer therefore starts at 540, and it repeats the length.
    EXPECT_EQ(copyOf(second.first(28)), fromHex("5a564156 f0000000 01000000 24020000 00000000 4000 04 a2 83011602"));
    EXPECT_EQ(copyOf(second.subspan(540)), fromHex("7a766176 24020000"));
}

TEST(Talker, SendsTheButtonAsADataFrame)
{
    // Replaces the stream by a copy of the last frame sent, so no connection is needed.
    struct Recording : Talker {
        using Talker::Talker;
        int getStream() override { return kFailed; }
        void closeStream() override {}
        int sendData(ByteView frame) override { return sent = copyOf(frame), kSucceeded; }
        Bytes sent;
    } talker({}, 0);
    talker.sendPressDown();
    const MediaBase::ZVAVFrame frame = MediaBase::parseZVAVFrame(talker.sent).value();
    EXPECT_EQ(copyOf(ByteView(talker.sent).subspan(4, 2)), fromHex("f1 03"));
    EXPECT_EQ(copyOf(frame.body), joined({fromHex("01000000"), copyOf(asBytes("AudioTalk.PressDown")), {0}}));
}

TEST(Talker, CarriesSoundBothWaysAndKeepsSecretsOutOfTheLog)
{
    const SoundCard card(readFile(toneFixture("s16le", 8000, 60)));
    const ClipCamera camera(clipOf(2));
    const WireTap tap("127.0.0.1", camera.port());
    const TempDir dir;
    addFileLog(dir.file("log").c_str(), 1 << 24, 1);

    Talk talk;
    const std::string withLogin = "rtsp://admin:hunter2@" + tap.url().substr(std::strlen("rtsp://"));
    ASSERT_EQ(talk.start(withLogin + camera.streamPath()), kSucceeded);
    // At 8000 A-law bytes a second, 320 bytes are 40 ms, so this waits for 0.32 s of talk.
    ASSERT_TRUE(eventually([&] { return camera.talk().size() >= 8 * 320; }));
    EXPECT_TRUE(eventually([&] { return card.heard().seconds > 0.3; }));
    talk.adapter.stopTalk(3000);
    ASSERT_TRUE(tap.waitToServer("TEARDOWN "));

    EXPECT_THAT(talk.all(), ElementsAre("started", "result 4 0"));
    EXPECT_NEAR(card.heard().frequency, 440, 10);
    EXPECT_EQ(tap.requests("SETUP").size(), 2u) << "the picture is not set up";
    const std::string pcm =
        outputOf(kFfmpeg + "-f alaw -ar 8000 -i " + dir.write("talk", camera.talk()) + " -f s16le -");
    EXPECT_NEAR(measureTone(asBytes(pcm), 8000).frequency, 440, 5);

    // Without the flush the file might still lack the lines that the check is about.
    flushLog();
    EXPECT_THAT(std::string(asText(readFile(dir.file("log_0.log")))),
                AllOf(HasSubstr("createAudioTalker success"), Not(HasSubstr("hunter2")), Not(HasSubstr(kDeviceKey))));
}

TEST(Talker, ReportsAStartThatFailsAndMayBeStoppedFromItsListener)
{
    const SoundCard card;
    const ClipCamera camera;
    const std::tuple<std::string, int, int, const char*> cases[] = {
        {"nonsense", 14, 16, "result 1 0"},
        {camera.streamUrl(), 0, 16, "result 1 0"},  // No such encoder.
        {camera.streamUrl(), 14, 12, "result 1 0"}, // No such microphone.
        {camera.streamUrl(), 14, 16, "result 4 0"},
    };
    for (const auto& [url, encodeType, sampleDepth, expected] : cases) {
        Talk talk;
        // Stops the talk from within the event that ends each case, so stopTalk must cope with
        // being called on the listener's own thread.
        talk.react = [&talk, last = expected](const std::string& event) {
            if (event == last)
                talk.adapter.stopTalk(3000);
        };
        talk.start(url, encodeType, sampleDepth);
        EXPECT_TRUE(talk.await(expected));
        EXPECT_EQ(talk.adapter.startSampleAudio(), kFailed);
        EXPECT_FALSE(PLAY_CloseAudioRecord()) << "the microphone was left open";
    }
}

} // namespace
} // namespace Zarvo::QMCommon
