/*
 * Wraps one port of the PLAY_ functions for the length of a test. The callbacks append what they
 * are given to one watched record, and the test waits on that record or takes a copy of it. A test
 * makes the port, starts it as a stream or a file, feeds a stream through `input`, and waits for a
 * condition before it checks results. Failed calls in these helpers are reported but do not stop
 * the test.
 */
#pragma once

#include "support/Files.h"
#include "support/Wait.h"
#include "support/ZvavClip.h"
#include "zvplay/ZvPlay.h"

#include <gtest/gtest.h>

#include <functional>

namespace Zarvo::Test {

/// A port that notes all that its callbacks say.
class TestPort {
public:
    struct Notes {
        std::vector<Play::DisplayInfo> pictures;
        std::vector<Play::DisplayInfo> drains;
        std::vector<Bytes> frames;
        std::vector<std::pair<int64_t, int64_t>> fileTimes;
        int indexes = 0;
        int ends = 0;
    };

    // The callbacks are set before anything is opened, so nothing played is missed. They are given
    // `this`, so the object must stay at its address.
    TestPort()
    {
        EXPECT_TRUE(PLAY_GetFreePort(&m_number));
        PLAY_SetDisplayCallback(m_number, &onDisplay, this);
        PLAY_SetDataCallback(m_number, &onData, this);
        PLAY_SetFileTimeCallback(m_number, &onFileTime, this);
        PLAY_SetIndexReadyCallback(m_number, &count<&Notes::indexes>, this);
        PLAY_SetFileEndCallback(m_number, &count<&Notes::ends>, this);
    }

    // Members are destroyed after this body, so the record still exists while the port is being
    // released.
    ~TestPort() { PLAY_ReleasePort(m_number); }

    operator int() const { return m_number; } // NOLINT(google-explicit-constructor)

    void playStream(Play::StreamMode mode, void* window = nullptr, float speed = 1, int bufferBytes = 4096) const
    {
        EXPECT_TRUE(PLAY_OpenStream(m_number, nullptr, 0, bufferBytes));
        EXPECT_TRUE(PLAY_SetStreamMode(m_number, mode));
        EXPECT_TRUE(PLAY_SetSpeed(m_number, speed));
        EXPECT_TRUE(PLAY_Play(m_number, window));
    }

    void playFile(const std::string& path, void* window = nullptr, float speed = 1) const
    {
        EXPECT_TRUE(PLAY_OpenFile(m_number, path.c_str()));
        EXPECT_TRUE(PLAY_SetSpeed(m_number, speed));
        EXPECT_TRUE(PLAY_Play(m_number, window));
    }

    void input(ByteView bytes) const { EXPECT_TRUE(PLAY_InputData(m_number, bytes.data(), int(bytes.size()))); }

    Notes notes() const { return m_notes.get(); }
    bool waitUntil(const std::function<bool(const Notes&)>& condition) const { return m_notes.waitUntil(condition); }

    // Counts from the port's construction, not from the last wait: after a clip of 10, a second
    // one needs 20.
    bool waitForPictures(size_t count) const
    {
        return waitUntil([&](const Notes& notes) { return notes.pictures.size() >= count; });
    }

    bool waitForDrain() const
    {
        return waitUntil([](const Notes& notes) { return !notes.drains.empty(); });
    }

    bool waitForEnd() const
    {
        return waitUntil([](const Notes& notes) { return notes.ends > 0; });
    }

private:
    static Watched<Notes>& notesOf(void* user) { return static_cast<TestPort*>(user)->m_notes; }

    static void onDisplay(int /*port*/, const Play::DisplayInfo* info, void* user)
    {
        if (info->type == Play::RecordType::Sound)
            return;
        // Whatever is neither sound nor picture lands in `drains` and so satisfies waitForDrain.
        const auto list = info->type == Play::RecordType::Picture ? &Notes::pictures : &Notes::drains;
        notesOf(user).update([&](Notes& notes) { (notes.*list).push_back(*info); });
    }

    static void onData(int /*port*/, const uint8_t* data, int length, void* user)
    {
        // One entry per call, with the bytes copied, so tests can compare where frames begin and
        // end as well as their contents.
        notesOf(user).update([&](Notes& notes) { notes.frames.emplace_back(data, data + length); });
    }

    static void onFileTime(int /*port*/, int64_t begin, int64_t end, void* user)
    {
        notesOf(user).update([&](Notes& notes) { notes.fileTimes.emplace_back(begin, end); });
    }

    // With the counter as a template argument, each instance is a plain function that fits the
    // callback's signature.
    template <int Notes::*counter>
    static void count(int /*port*/, void* user)
    {
        notesOf(user).update([](Notes& notes) { ++(notes.*counter); });
    }

    int m_number = Play::kNoPort;
    Watched<Notes> m_notes;
};

/// For tests that do not care how long playing takes.
inline constexpr float kFast = 32;

/// Two seconds, as `videoFixture` has them but with B pictures, and a tone in AAC.
inline std::string mp4Fixture()
{
    // At 25 pictures a second this gives 50 of them, numbered 0 to 49 and 40 ms apart.
    return fixture("-f lavfi -i testsrc2=s=320x240:r=25:d=2 -f lavfi -i sine=f=440:r=44100:d=2 -pix_fmt yuv420p "
                   "-c:v libx264 -preset veryfast -g 25 -bf 2 -c:a aac",
                   "mp4");
}

} // namespace Zarvo::Test
