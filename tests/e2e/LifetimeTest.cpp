// Stopping, replacing and leaving at awkward moments. The sanitizers judge as much here as the assertions do.

#include "Kit.h"
#include "support/CameraProcess.h"
#include "support/GstRtspPeer.h"
#include "support/Sound.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace Zarvo::Test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Gives each test a screen, a sound card, a camera that streams a clip and a cloud that holds the
// same clip as its recording and points at the camera. The members build on one another in the
// order of their declaration: the camera needs the clip, and the service needs the clip and the
// camera's address. They are destroyed in reverse, so the cloud goes before the camera that it
// names.
class KitLifetime : public testing::Test {
protected:
    using Start = std::function<void(ZAVireZER_VideoPlay&)>;

    /// One for each kind of player.
    std::vector<Start> starts() const
    {
        const std::string file = folder.write("clip.zav", joined(zvavFrames(clip)));
        const long begin = startOf(clip);
        // The functions outlive this call, so they take `file` and `begin` by copy. The file
        // player stays last, because a test below picks it out by that place.
        return {[](auto& kit) { kit.playRtspReal(kToken, kDevice, 1, 0); },
                [=](auto& kit) { kit.playRtspPlaybackByUtcTime(kToken, kDevice, 1, begin, begin + 3); },
                [](auto& kit) { kit.playCloud(kToken, kDevice, 1); }, [=](auto& kit) { kit.playFile(file.c_str()); }};
    }

    Screen screen;
    const SoundCard card;
    const TempDir folder;
    const ClipOptions clip = clipOf(4);
    const ClipCamera camera{clip};
    Service service{cloudOf(clip, camera.url("admin:hunter2@127.0.0.1"))};
};

bool isRunning(std::string_view threadName)
{
    // Linux keeps 15 characters of a thread's name. "Rtsp Real Thread" has 16 and is listed as
    // "Rtsp Real Threa", while "Talk Thread" fits whole.
    constexpr size_t kSystemNameLength = 15;
    for (const auto& thread : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        // A thread may end between the listing and the reading. Its name then cannot be read, and
        // the loop passes on to the next.
        if (std::getline(std::ifstream(thread.path() / "comm"), name) &&
            name == threadName.substr(0, kSystemNameLength))
            return true;
    }
    return false;
}

TEST_F(KitLifetime, AStopDuringTheOpenApiStepCancelsWhatWouldFollow)
{
    Talk talk;
    std::optional<Player> player;
    // `emplace` destroys the player of the case before, which uninitialises it, and then builds a
    // new one.
    const auto play = [&] { player.emplace(screen).kit.playRtspReal(kToken, kDevice, 1, 0); };
    // Each row names the worker thread, the call that starts it and the call that must cancel it:
    // a stop, a replacement by another source, an uninit, the player's destruction and the end of
    // a talk.
    const std::tuple<const char*, std::function<void()>, std::function<void()>> cases[] = {
        {"Rtsp Real Thread", play, [&] { player->kit.stopRtspReal(); }},
        {"Rtsp Real Thread", play, [&] { player->kit.playFile("missing"); }},
        {"Rtsp Real Thread", play, [&] { player->kit.uninitVideoPlay(); }},
        {"Rtsp Real Thread", play, [&] { player.emplace(screen); }},
        {"Talk Thread", [&] { talk.kit.playTalk(kToken, kDevice); }, [&] { talk.kit.stopTalk(); }},
    };
    // Counts over all the cases, since the cloud's list of requests keeps growing. The third case,
    // for example, waits until there are 3.
    size_t requests = 0;
    for (const char* businessCode : {"", "Refused"}) {
        for (const auto& [worker, start, cancel] : cases) {
            // The long delay holds the worker inside its request, so the cancelling call surely
            // arrives before the answer does.
            service.inject("TransferStream", {.businessCode = businessCode, .delay = 60s});
            start();
            ASSERT_TRUE(service.waitForRequests("TransferStream", ++requests));
            // Without this, a thread that had been renamed would make the wait for its end below
            // succeed at once.
            ASSERT_TRUE(isRunning(worker));
            cancel();
            service.clearFaults();
            ASSERT_TRUE(eventually([name = worker] { return !isRunning(name); }));
            // The worker has ended by now, so a late answer can no longer add an event. The filter
            // is there because the player may rightly report on the missing file that replaced its
            // stream.
            EXPECT_THAT(player->all("result Refused"), ElementsAre());
        }
    }
    EXPECT_THAT(talk.all(), ElementsAre());

    // By the time that this one plays, any of those would have asked for the stream too.
    play();
    ASSERT_TRUE(player->await("began"));
    // One viewer is the play just above. A cancelled start that had gone on to the camera would
    // make it more.
    EXPECT_EQ(camera.viewers("came"), 1u);
}

TEST_F(KitLifetime, AListenerMayMakeEveryCallAndHearsNothingAfterUninit)
{
    Talk talk;
    // Runs inside a callback, on a player that is still at work. `start` replaces the very source
    // whose event is being heard, and the uninit comes last, because from then on the listener
    // must hear nothing.
    const auto everyCall = [&](ZAVireZER_VideoPlay& kit, const Start& start) {
        kit.setPlayerListener(kit.getPlayerListener());
        kit.playAudio(), kit.stopAudio(), kit.snapShot(folder.file("a.jpg").c_str());
        kit.startRecord(folder.file("a.mp4").c_str()), kit.stopRecord();
        kit.pause(), kit.resume(), kit.seek(1), kit.stopCloud();
        start(kit);
        talk.kit.playTalk(kToken, kDevice), talk.kit.stopTalk();
        kit.uninitVideoPlay();
    };
    const std::vector<Start> roads = starts();
    for (const Start& start : roads) {
        for (const std::string trigger : {"result", "size", "began", "time", "data"}) {
            // Leaves out "data" for the file player, the last of `starts`. The addresses are
            // compared because two std::function objects cannot be.
            if (trigger == "data" && &start == &roads.back())
                continue;
            Player player(screen);
            bool ended = false;
            player.react = [&](const std::string& event) {
                EXPECT_FALSE(ended) << event;
                if (event.starts_with(trigger)) {
                    everyCall(player.kit, start);
                    // Set after `everyCall` has returned, so events that arrive during those calls
                    // are allowed and a later one fails the expectation above.
                    ended = true;
                }
            };
            start(player.kit);
            EXPECT_TRUE(player.await(trigger));
            // The listener has uninitialised the player already, so this also checks that a second
            // uninit does no harm.
            player.kit.uninitVideoPlay();
        }
    }
}

TEST_F(KitLifetime, AListenerMayDeleteItsPlayerAtTheEndOrAfterAFailure)
{
    const std::string brief = folder.write("brief.zav", joined(zvavFrames({.video = {.frames = 10}})));
    const std::pair<std::string, Start> cases[] = {
        {"finished", [&](auto& kit) { kit.playFile(brief.c_str()); }},
        {"bad file", [&](auto& kit) { kit.playFile(folder.write("noise", noise(20000)).c_str()); }},
        {"result -1000 99", [](auto& kit) { kit.playCloud("", kDevice, 1); }},
    };
    for (const auto& [last, start] : cases) {
        // The event may come on another thread while `start` is still running inside the kit. The
        // reaction waits for this flag, so that it does not delete an object whose method has yet
        // to return.
        Watched<bool> started;
        Player listener(screen);
        // A second kit that borrows the listener's window. The listener's own kit stays, so the
        // window and the event list outlive the deleted one.
        auto kit = std::make_unique<ZAVireZER_VideoPlay>();
        kit->initVideoPlay(Player::kIndex, listener.window.handle());
        kit->setPlayerListener(&listener);
        listener.react = [&, trigger = last](const std::string& event) {
            if (event == trigger && started.waitFor(true))
                kit.reset();
        };
        start(*kit);
        started.set(true);
        ASSERT_TRUE(listener.await(last));
    }
}

TEST_F(KitLifetime, UninitWaitsForAListenerThatHasInitialisedItsPlayerAgain)
{
    // Both flags are declared before the player, so they still exist for a callback that runs
    // while it is being destroyed.
    Watched<bool> renewed;
    std::atomic<bool> left = false;
    Player player(screen);
    player.react = [&](const std::string&) {
        player.init();
        renewed.set(true);
        // Keeps the callback busy after the test has been told to go on. An uninit that did not
        // wait would return within these 300 ms and find `left` still false.
        std::this_thread::sleep_for(300ms);
        left = true;
    };
    player.kit.playFile("missing");
    ASSERT_TRUE(renewed.waitFor(true));
    player.kit.uninitVideoPlay();
    EXPECT_TRUE(left);
}

TEST_F(KitLifetime, TalkAndDownloadsCanBeStoppedAndRestartedFromTheirFirstEvent)
{
    Talk talk;
    talk.react = [&](const std::string&) {
        // An event joins `all()` after the reaction to it, so the list is empty during the first
        // one. That one restarts the talk and the next one stops it.
        talk.all().empty() ? talk.kit.playTalk(kToken, kDevice) : talk.kit.stopTalk();
    };
    talk.kit.playTalk(kToken, kDevice);
    EXPECT_TRUE(talk.await("result 4 0", 2));
    // Two talks reached the camera, the first and its replacement, and both must have let go of
    // it.
    EXPECT_TRUE(eventually([&] { return camera.viewers("left") == 2; }));

    Downloads downloads;
    downloads.react = [&](const std::string& event) {
        if (downloads.all().empty()) {
            // The first event stops the download from within its own callback and starts it again
            // under the same index and file. The comparison at the end shows that nothing of the
            // first attempt spoils the second.
            EXPECT_EQ(downloads.kit.stopDownload(1), 0) << event;
            downloads.start(1);
        }
    };
    downloads.start(1);
    ASSERT_TRUE(downloads.await("end 1"));
    EXPECT_EQ(pictureMd5s(downloads.file(1)), pictureMd5s(videoFixture(clip.video)));
}

TEST_F(KitLifetime, ThreadsMayReplaceStopAndEndOnePlayerInAnyOrder)
{
    Player player(screen);
    std::vector<Start> calls = starts();
    // Adds nine calls to the four starts, which makes 13. Among them are initialising the player
    // again and pointing the kit at its cloud again while it plays.
    calls.insert(calls.end(),
                 {[](auto& kit) { kit.stopFile(); }, [](auto& kit) { kit.pause(); }, [](auto& kit) { kit.resume(); },
                  [](auto& kit) { kit.seek(1); }, [&](auto& kit) { kit.startRecord(folder.file("a.mp4").c_str()); },
                  [](auto& kit) { kit.stopRecord(); }, [](auto& kit) { kit.playAudio(); },
                  [&](auto&) { player.init(); }, [&](auto&) { service.connect(); }});
    std::atomic<unsigned> turn = 0;
    std::atomic<bool> isWild = true;
    player.react = [&](const std::string&) {
        // Every third event makes a call from within the callback, walking through the list: the
        // 3rd event takes call 1, the 6th call 2 and the 39th call 0. Another thread may raise
        // `turn` between the two reads, but the remainder keeps the index in range.
        if (isWild && ++turn % 3 == 0)
            calls[turn / 3 % calls.size()](player.kit);
    };
    // The seeds are fixed, so each thread picks the same calls and pauses in every run. How the
    // two interleave still varies.
    const auto callAtRandom = [&](unsigned seed) {
        std::minstd_rand random(seed);
        for (int i = 0; i < 60; ++i) {
            calls[random() % calls.size()](player.kit);
            std::this_thread::sleep_for(random() % 80 * 1ms);
        }
    };
    std::jthread other(callAtRandom, 1);
    callAtRandom(2);
    other.join();
    // Comes before the uninit, so that the events that are still heard no longer choose new calls.
    isWild = false;
    player.kit.uninitVideoPlay();

    // A fresh player must still work after the turmoil, which a lock left held or a worker left
    // behind could prevent.
    Player next(screen);
    next.kit.playRtspReal(kToken, kDevice, 1, 0);
    EXPECT_TRUE(next.await("began"));
}

TEST_F(KitLifetime, LeavingMainFinishesOpenFilesAndALogThatHoldsNoSecret)
{
    const ScreenWindow window(screen);
    // Everything that the kit writes at its most talkative, for one application.
    const auto leave = [&](const std::string& environment, const TempDir& into) {
        const ProcessResult result =
            run(environment + buildPath("tests/leaving-app") + " " + std::to_string(window.id()) + " " + into.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(isExcerptOf(into.file("live.mp4"), clip.video));
        EXPECT_TRUE(isExcerptOf(into.file("download.mp4"), clip.video));
        const std::string log(asText(readFile(into.file("kit_0.log"))));
        EXPECT_THAT(log, HasSubstr("ZAVireZER_AudioTalk::singleton destroyed."));
        return log + result.out + result.err;
    };
    // The same through a cloud of its own, whose output comes too.
    const auto leaveThrough = [&](const std::string& arguments, const ClipOptions& recorded) {
        const TempDir into;
        // Port 0 lets the system pick a free one. The number is read back from what the cloud
        // prints, so the wait for "listening on" has to come first.
        Process cloud(buildPath("bin/zv-cloud") + " --port 0 --ca-out " + into.file("ca.pem") + " --recording " +
                      into.write("a.zav", joined(zvavFrames(recorded))) + " " + arguments);
        EXPECT_TRUE(cloud.waitForOutput("listening on")) << cloud.err();
        const std::string address = cloud.out();
        // `stoi` stops at the first character that is not a digit, so text after the port does not
        // matter.
        const int port = std::stoi(address.substr(address.find("127.0.0.1:") + std::strlen("127.0.0.1:")));
        const std::string written = leave(Service::environment(port, into.file("ca.pem")), into);
        // The cloud is ended before its output is collected, so what it writes while shutting down
        // is searched too.
        cloud.signal();
        const ProcessResult result = cloud.wait();
        return written + result.out + result.err;
    };

    // A download whose end the application does not wait for.
    service.inject("segment-1", {.delay = 60s});
    std::string written = leave(service.environment(), folder);
    service.clearFaults();

    // A Basic login, whose header carries "viewer:hunter2" in base64 (worked out by base64(1)).
    const TempDir talked;
    GstRtspPeer basic({.video = clip.video, .auth = "basic", .password = "hunter2", .talkFile = talked.file("talk")});
    written += leaveThrough("--stream " + basic.url("viewer:hunter2"), clip);
    // Shows that the login was accepted and the stream began, so the header that must not be
    // logged was really sent.
    EXPECT_TRUE(basic.waitForRequest("PLAY"));

    // A Digest login, and streams encrypted with the device's key, which also opens its recordings.
    ClipCamera digest(clip, kDeviceKey, "--user admin --password hunter2 --verbose");
    written += leaveThrough("--encrypted --stream " + digest.url("admin:hunter2@127.0.0.1"), clipOf(4, kDeviceKey));
    EXPECT_FALSE(digest.talk().empty());
    // The camera did log the header, with its value masked. Without this line, a search that finds
    // nothing could merely mean that nothing was logged.
    EXPECT_THAT(digest.process().out(), HasSubstr("Authorization: ***"));
    written += digest.process().out() + digest.process().err();

    // The device's key is also its pre-shared key, here also in hex.
    const std::string secrets[] = {
        kDeviceKey, "3741304239433150415a3535453231", aesKeyOf(kDeviceKey), kToken, "hunter2", "dmfwe2KkTkq2odHztvN="};
    // Searches the logs and outputs of all three runs together, so a new run has to be added to
    // `written` to be covered.
    for (const std::string& secret : secrets)
        EXPECT_THAT(written, Not(HasSubstr(secret)));
}

} // namespace
} // namespace Zarvo::Test
