/*
 * Checks the kit's static utilities through their public calls: JPEG to PNG conversion, picture
 * decryption and the log's files and levels. The conversion has a second use here, as a refused
 * input writes a log line, and the rotation test fills its files by calling toPng() with nothing
 * in it. SetLogInfo() is static and the rotation test also changes the working directory, so both
 * outlast the test that sets them.
 */
#include "Kit.h"
#include "support/CameraProcess.h"
#include "support/Sound.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace Zarvo::Test {
namespace {

using testing::ElementsAre;
using testing::IsSupersetOf;
using testing::MatchesRegex;
using Utils = ZAVireZer_Utils;

// Neither 322 nor 242 divides by 8, so the blocks at the right and bottom edges are only partly
// picture.
std::string jpegFixture(const std::string& pixelFormat = "yuvj444p")
{
    return fixture("-f lavfi -i testsrc2=s=322x242 -frames:v 1 -pix_fmt " + pixelFormat, "jpg");
}

// Gives nothing when the conversion refuses its input. The png pointer has to go in as null, since
// the call refuses one that already points somewhere. The buffer that comes back was allocated for
// the caller, so it is copied and then released with std::free().
std::optional<Bytes> toPng(Bytes jpeg)
{
    unsigned char* png = nullptr;
    int length = 0;
    if (!Utils::Jpg2Png(jpeg.data(), jpeg.size(), png, length))
        return std::nullopt;
    const Bytes copy(png, png + length);
    std::free(png);
    return copy;
}

TEST(KitUtils, Jpg2PngKeepsThePicture)
{
    const TempDir folder;
    const Bytes jpeg = readFile(jpegFixture());
    // A JPEG closes with a marker of two bytes. Without it the picture data is still whole, so the
    // conversion has to accept it, unlike the half file in the next test.
    const Bytes withoutEndMarker(jpeg.begin(), jpeg.end() - 2);
    for (const Bytes& input : {jpeg, withoutEndMarker}) {
        const Bytes png = toPng(input).value();
        // The PNG signature has one byte before its three letters.
        EXPECT_EQ(asText(png).substr(1, 3), "PNG");
        EXPECT_LT(difference(pictureOf(folder.write("out.png", png)), pictureOf(jpegFixture())), 1);
    }
}

TEST(KitUtils, Jpg2PngRefusesWhatIsNoWholeJpegAndABufferThatIsInUse)
{
    Bytes jpeg = readFile(jpegFixture());
    Bytes huge = jpeg;
    // Five bytes from the start of the frame header's marker lie the marker (2), the segment's
    // length (2) and the sample precision (1). The next four are height and width, so each becomes
    // 0xF0F0, or 61680, while the data stays that of a small picture.
    std::fill_n(&huge[asText(huge).find("\xFF\xC0") + 5], 4, 0xF0);
    const Bytes half(jpeg.begin(), jpeg.begin() + std::ssize(jpeg) / 2);
    for (const Bytes& input : {Bytes(), noise(1000), toPng(jpeg).value(), half, huge})
        EXPECT_FALSE(toPng(input)) << input.size();

    // A pointer that is not null counts as a buffer in use. The call has to leave both the pointer
    // and the length as they were, or the caller would lose track of its own buffer.
    unsigned char* png = jpeg.data();
    int length = 3;
    EXPECT_FALSE(Utils::Jpg2Png(jpeg.data(), jpeg.size(), png, length));
    EXPECT_EQ(std::pair(png, length), std::pair(jpeg.data(), 3));
}

TEST(KitUtils, DecryptPicUndoesWhatOpensslEncrypted)
{
    const TempDir folder;
    const Bytes picture = noise(0x100);
    Bytes frame;
    MediaBase::ByteWriter out(frame);
    MediaBase::writeZVAVFrame(out, {.type = MediaBase::ZVAVFrameType::Jpeg}, fromHex("95 00 0000 00010000"),
                              deviceAes("-e", picture));

    // The length goes in as the size of the output buffer and comes out as the size of the
    // picture. The frame is larger than the picture it carries, so a buffer of the frame's size
    // has room enough.
    std::string clear(frame.size(), 0);
    int length = std::ssize(clear);
    // The bare picture has no frame around it and is turned down with 1; the same call on the
    // frame gives 0.
    EXPECT_EQ(Utils::DecryptPic(asText(picture).data(), std::ssize(picture), kDevice, clear.data(), length), 1);
    ASSERT_EQ(Utils::DecryptPic(asText(frame).data(), std::ssize(frame), kDevice, clear.data(), length), 0);
    EXPECT_EQ(clear.substr(0, length), asText(picture));
}

// In a thread's stat line the state letter follows the name in parentheses, and S is a sleep that
// can be interrupted. The calling thread is running, so it is passed over. A thread that ends
// between the listing and the reading leaves the text empty and counts as awake, which only costs
// another look.
bool otherThreadsAreAsleep()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string status;
        std::getline(std::ifstream(task.path() / "stat"), status);
        if (task.path().filename() != std::to_string(gettid()) && status.find(") S ") == std::string::npos)
            return false;
    }
    return true;
}

TEST(KitUtils, TheLogRotatesInBothModesAndHeedsItsLevel)
{
    const TempDir folder;
    // The log names below are relative, so this keeps the log's folders inside the temporary one.
    std::filesystem::current_path(folder.path());
    // The first call starts the reactor's threads, whose greetings would rotate files this small. They queue for the
    // log's lock, so one look at them is not enough.
    toPng({});
    int quietLooks = 0;
    // A look that finds a thread awake sets the count back to 0: quiet, quiet, busy, quiet counts
    // 1, 2, 0, 1. Only five quiet looks in a row end the wait.
    ASSERT_TRUE(eventually([&] { return (quietLooks = otherThreadsAreAsleep() ? quietLooks + 1 : 0) == 5; }));

    const auto filesAfterLogging = [](Utils::OpenSDK_LogLevel level, const char* name, const char* directory,
                                      Utils::OpenSdk_LogFileMode mode) {
        Utils::SetLogInfo(level, name, 1000, mode);
        for (int i = 0; i < 20; ++i)
            toPng({});
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            names.insert(entry.path().filename());
        return names;
    };

    // Without a name the files go to the folder "log" under the kit's own name. Finding numbers 1
    // and 3 shows that the log turned over at least twice; how many files there are in all is left
    // open.
    EXPECT_THAT(filesAfterLogging(Utils::LogDebug, nullptr, "log", Utils::NumberedFiles),
                IsSupersetOf({MatchesRegex(R"(ZAVireZer_1\(.*\)\.log)"), MatchesRegex(R"(ZAVireZer_3\(.*\)\.log)")}));
    EXPECT_THAT(filesAfterLogging(Utils::LogDebug, "two/app", "two", Utils::TwoFiles),
                ElementsAre("app_0.log", "app_1.log", "logNo"));
    // The same twenty calls log at the debug level, so at this level they do not fill the first
    // file and no second one appears.
    EXPECT_THAT(filesAfterLogging(Utils::LogInfo, "quiet/app", "quiet", Utils::TwoFiles),
                ElementsAre("app_0.log", "logNo"));
    EXPECT_THAT(
        std::string(asText(readFile("two/app_0.log"))) + std::string(asText(readFile("two/app_1.log"))),
        testing::ContainsRegex(R"(win32_ZAVireZER\|DEBUG\|.*ZAVireZer_Utils::Jpg2Png input picture invalid!!!)"));
}

TEST(KitUtils, TheLogTurnedOffLeavesTheApplicationsOutputsAndItsFilesAlone)
{
    Screen screen;
    const SoundCard card;
    const ClipOptions clip = clipOf(2);
    const ClipCamera camera(clip);
    const TempDir folder;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Utils::SetLogInfo(Utils::LogOff, folder.file("kit").c_str(), 0, Utils::TwoFiles);
    {
        // The player and the service are gone before the captured output is read, so whatever they
        // print while closing counts too.
        const Service service(cloudOf(clip, camera.url()));
        Player player(screen);
        ASSERT_EQ(player.kit.playRtspReal(kToken, kDevice, 1, 0), 0);
        EXPECT_TRUE(player.await("began"));
        EXPECT_EQ(player.kit.playAudio(), 0);
        EXPECT_TRUE(player.await("time", 2));
        EXPECT_EQ(player.kit.stopRtspReal(), 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The test's sound card announces itself on opening, as a real one does not.
    std::string err = testing::internal::GetCapturedStderr();
    for (const char* announcement :
         {"CRITICAL: You are using the SDL disk i/o audio driver!\n", "CRITICAL:  Writing to file ["}) {
        // Cuts from the announcement to the end of its line: found at 10 with the newline at 49,
        // it erases 49 + 1 - 10 = 40 characters. Without a newline, npos + 1 is 0 and the count
        // wraps to a huge number, which erases the rest of the text.
        if (const size_t at = err.find(announcement); at != std::string::npos)
            err.erase(at, err.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(err, "");
    EXPECT_EQ(asText(readFile(folder.file("kit_0.log"))), "");
}

} // namespace
} // namespace Zarvo::Test
