#include "Fixtures.h"
#include "playercomponent/lifetime/ListenerGate.h"
#include "playercomponent/log/Log.h"
#include "support/CameraProcess.h"
#include "support/WireTap.h"

#include <latch>
#include <list>

namespace Zarvo::QMCommon {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

TEST(ListenerGate, QueuesBehindARunningCallAndWaitsForItToClose)
{
    CListenerGate gate;
    Events events;
    std::latch leave(1);
    const std::jthread caller([&] {
        gate.post([&] {
            events.note("entered");
            leave.wait();
            events.note("left");
        });
    });
    ASSERT_TRUE(events.await("entered"));
    gate.post([&] {
        events.note("queued");
        std::this_thread::sleep_for(50ms);
        events.note("slow");
    });
    leave.count_down();
    ASSERT_TRUE(events.await("queued"));
    gate.close();
    gate.post([&] { events.note("late"); });
    EXPECT_THAT(events.all(), ElementsAre("entered", "left", "queued", "slow"));
}

TEST(Lifetime, EveryOperationIsSafeInsideEveryEvent)
{
    const ClipOptions clip = clipOf(1, kDeviceKey);
    const Sim::Cloud cloud(cloudWith(clip));
    const ClipCamera camera(clipOf(1));
    const TempDir dir;
    const std::string file = fileCamera(dir.write("clip.zav", joined(zvavFrames(clipOf(1)))));

    Events done;
    std::list<View> views;
    for (const std::string& camera : {cloudCamera(cloud), rtspCamera(camera.recordingUrl(), true), file}) {
        for (const std::string trigger : {"result", camera == file ? "span" : "data", "time", "began", "finished"}) {
            View& view = views.emplace_back();
            const std::string output = dir.file(std::to_string(views.size()));
            view.react = [=, &view, &done, closed = false](const std::string& event) mutable {
                EXPECT_FALSE(closed) << event << " follows the close";
                if (!event.starts_with(trigger))
                    return;
                view.manager.snapPic((output + ".jpg").c_str());
                view.manager.startRecord((output + ".mp4").c_str(), RecorderType::Mp4);
                view.manager.pauseAsync();
                view.manager.resumeAsync();
                view.manager.seekAsync(0);
                view.manager.stopAsync();
                view.play(camera);
                view.manager.close();
                closed = true;
                done.note("closed");
            };
            view.play(camera);
        }
    }
    EXPECT_TRUE(done.await("closed", views.size()));
}

TEST(Lifetime, TwoListenersMayCloseEachOthersWindow)
{
    const ClipCamera camera(clipOf(1));
    // One for each window, since a tap passes one connection at a time.
    const WireTap taps[] = {{"127.0.0.1", camera.port()}, {"127.0.0.1", camera.port()}};
    std::latch bothInside(2);
    View views[2];
    for (const int i : {0, 1}) {
        views[i].react = [&, i](const std::string& event) {
            if (event != "began")
                return;
            bothInside.arrive_and_wait();
            views[1 - i].manager.stopAsync();
            views[1 - i].manager.close();
        };
        views[i].play(rtspCamera(taps[i].url() + camera.streamPath(), false));
    }
    for (const View& view : views)
        EXPECT_TRUE(view.await("began"));
    for (const WireTap& tap : taps)
        EXPECT_TRUE(tap.waitToServer("TEARDOWN "));
}

TEST(Lifetime, AListenerMayDestroyItsManager)
{
    const ClipCamera camera(clipOf(1));
    const WireTap tap("127.0.0.1", camera.port());
    View view;
    auto manager = std::make_unique<WinPlayerManager>();
    std::latch started(1);
    view.react = [&](const std::string&) {
        started.wait();
        manager.reset();
    };
    manager->setWinPlayerListener(&view);
    manager->createPlayer(rtspCamera(tap.url() + camera.streamPath(), false));
    manager->playAsync();
    started.count_down();
    ASSERT_TRUE(view.await(""));
    EXPECT_TRUE(tap.waitToServer("TEARDOWN "));
    EXPECT_EQ(view.all().size(), 1u);
}

/// Leaves in the middle of a recording and a download.
[[noreturn]] void exitWhileBusy(const std::string& folder)
{
    const auto argument = [&](const char* name) { return std::string(asText(readFile(folder + "/" + name))); };
    addFileLog((folder + "/log").c_str(), 1 << 24, 1);
    View view;
    Downloads downloads;
    view.play(argument("camera"));
    view.manager.startRecord((folder + "/record.mp4").c_str(), RecorderType::Mp4);
    downloads.manager.startDownload(
        {.index = 1,
         .filePath = folder + "/download.mp4",
         .source = {.m3u8Url = argument("playlist"), .slicePrefix = argument("relay"), .needDecrypt = false}});
    // A live picture carries the time of day, so a third time is a whole second after the first.
    const bool ready = view.await("time", 3) && downloads.await("data");
    KIT_LOG(Info, "Test", "leaving\n");
    std::exit(ready ? 0 : 1);
}

TEST(Lifetime, ExitingFinishesOpenFilesAndTheLog)
{
    if (const char* folder = std::getenv("ZV_EXIT_FOLDER"))
        exitWhileBusy(folder);

    const ClipOptions clip = clipOf(5);
    Sim::Cloud cloud(cloudWith(clip));
    cloud.inject("segment-1", {.delay = 1h});
    const ClipCamera camera(clip);
    const WireTap tap("127.0.0.1", camera.port());
    const TempDir dir;
    dir.write("camera", asBytes(rtspCamera(tap.url() + camera.streamPath(), false)));
    dir.write("playlist", asBytes(cloud.playlistUrl()));
    dir.write("relay", asBytes(cloud.authority()));

    const ProcessResult child = run("env ZV_EXIT_FOLDER=" + dir.path() + " " + buildPath("tests/playercomponent_test") +
                                    " --gtest_filter=Lifetime.ExitingFinishesOpenFilesAndTheLog");
    EXPECT_EQ(child.exitCode, 0) << child.err;
    EXPECT_GE(pictureMd5s(dir.file("record.mp4")).size(), 20u);
    EXPECT_GE(pictureMd5s(dir.file("download.mp4")).size(), 1u);
    EXPECT_THAT(std::string(asText(readFile(dir.file("log_0.log")))), HasSubstr("leaving"));
    EXPECT_TRUE(tap.waitToServer("TEARDOWN "));
}

} // namespace
} // namespace Zarvo::QMCommon
