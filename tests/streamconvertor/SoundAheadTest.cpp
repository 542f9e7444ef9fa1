#include "streamconvertor/SoundAhead.h"
#include "Conversion.h"
#include "streamconvertor/formats/StreamConv.h"

namespace Zarvo::Test {
namespace {

using StreamConvertor::CWaitForSound;
using StreamConvertor::picturesBeforeSound;
using StreamConvertor::soundWaitFor;

constexpr int64_t kTicksPerSecond = 90000;

TEST(SoundAhead, LetsThePicturesWaitLongerOnlyForSoundThatTrailsThemFurtherThanUsual)
{
    const TempDir dir;
    const std::string pictures = "-f lavfi -i testsrc2=size=64x64:rate=25:duration=";
    const std::string tone = " -f lavfi -i sine=sample_rate=8000:duration=1";
    const struct {
        std::string name;
        std::string arguments;
        std::optional<double> trails; ///< None: the writers wait as usual.
    } cases[] = {
        {"late", pictures + "5 -itsoffset 3" + tone, 3},
        // The muxer puts the sound a few pictures behind.
        {"atOnce", pictures + "5" + tone, std::nullopt},
        {"silent", pictures + "5", std::nullopt},
        // Further than is looked for, which would hold too much.
        {"tooLate", pictures + "40 -itsoffset 35" + tone, std::nullopt},
    };
    for (const auto& test : cases) {
        const std::string path = dir.file(test.name + ".ts");
        ASSERT_EQ(run(kFfmpeg + test.arguments + " -c:v libx264 -bf 0 -g 25 -c:a mp2 " + path).exitCode, 0);
        const std::optional<int64_t> wait = soundWaitFor(path);
        ASSERT_EQ(wait.has_value(), test.trails.has_value()) << test.name;
        if (test.trails) {
            // Sound is muxed a little behind the pictures beside it.
            const std::optional<int64_t> trails = picturesBeforeSound(path);
            ASSERT_TRUE(trails.has_value());
            EXPECT_NEAR(double(*trails) / kTicksPerSecond, *test.trails, 0.2);
            EXPECT_GT(*wait, *trails);
        }
    }
    EXPECT_FALSE(soundWaitFor(dir.file("missing")).has_value());
    // A pipe is not read ahead: what it gives, it gives once.
    ASSERT_EQ(run("mkfifo " + dir.file("pipe")).exitCode, 0);
    EXPECT_FALSE(soundWaitFor(dir.file("pipe")).has_value());
}

TEST(SoundAhead, EndsTheWaitAtTheMemoryItMayHoldHoweverLongItWasToldToWait)
{
    const Bytes picture(size_t{1024} * 1024, 0x5A);
    StreamParser::ParserFrameInfo frame;
    frame.frameType = StreamParser::FrameType::Video;
    frame.frameRate = 25;
    frame.setFrameAndPayload(picture);
    CWaitForSound waiting;
    waiting.waitUpTo(kTicksPerSecond * 3600);

    size_t held = 1;
    while (!waiting.hold(frame) && held < 2 * CWaitForSound::kMostHeld / picture.size())
        ++held;
    EXPECT_EQ(held, CWaitForSound::kMostHeld / picture.size());
    // Not before it, however short the pictures.
    EXPECT_GT(double(held) / 25, 2.0);
}

} // namespace
} // namespace Zarvo::Test
