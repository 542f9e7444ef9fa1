// Stopping at the worst moments. The sanitizers see most of what can go wrong here.
#include "streamapp/client/FlatClient.h"
#include "streamapp/client/SessionAliveTimer.h"
#include "support/CameraProcess.h"
#include "support/GstRtspPeer.h"
#include "support/WireTap.h"
#include "support/ZvavClip.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace Zarvo::Test;

namespace {

// Stands for the data callback in the list of moments, next to the state codes, so it must differ
// from those used there.
constexpr int kInData = 0;

// The count includes the descriptor that reads the directory itself. It is there in each call, so
// it cancels out when two counts are compared.
size_t countOpenFiles()
{
    return std::ranges::distance(std::filesystem::directory_iterator("/proc/self/fd"));
}

TEST(Stop, WorksFromInsideEachCallbackAndNoneOfThatKindFollows)
{
    for (const int moment : {kInData, int(streamClientReady), int(streamClientPlaying), int(streamClientFinished)}) {
        SCOPED_TRACE(moment);
        const ClipCamera camera({.video = {.frames = 25}});
        const WireTap tap("127.0.0.1", camera.port());
        Watched<bool> stopped;
        const auto stopAt = [&](StreamClientHandle handle, int now) {
            if (now != moment)
                return;
            // Runs on the thread of the callback it is called from. If the stop waited for that
            // same callback, it would not return and stopped would stay false.
            stream_client_stop(handle);
            stopped.set(true);
        };
        FlatClient client({.transport = streamClientTcpZvavOverRtp,
                           .onState = [&](int code) { stopAt(client.handle, code); },
                           .onData = [&] { stopAt(client.handle, kInData); }});
        client.start(tap.url() + "/a.zav");
        ASSERT_TRUE(stopped.waitFor(true));
        // At the end it is the camera that hangs up.
        if (moment != streamClientReady && moment != streamClientFinished) {
            ASSERT_TRUE(tap.waitToServer("TEARDOWN "));
        }
        stream_client_stop(client.handle);
        // The stop came from within the first data callback, so one frame is all there may be. For
        // a state, the last one recorded must still be the one that stopped the client.
        if (moment == kInData)
            EXPECT_EQ(client.frames.get().size(), 1U);
        else
            EXPECT_EQ(client.states.get().back(), moment);
    }
}

TEST(Stop, WaitsForACallbackThatIsRunning)
{
    for (const bool inData : {true, false}) {
        const ClipCamera camera;
        const WireTap tap("127.0.0.1", camera.port());
        Watched<bool> entered;
        std::atomic<bool> left = false;
        const auto linger = [&] {
            entered.set(true);
            // The request shows that the stop has begun while this callback is still running.
            EXPECT_TRUE(tap.waitToServer("TEARDOWN "));
            // Gives a stop that does not wait the time to return early, in which case the check
            // after it finds left still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            left = true;
        };
        FlatClient client({.onState = [&](int code) { !inData&& code == streamClientPlaying ? linger() : void(); },
                           .onData = [&] { inData ? linger() : void(); }});
        client.start(tap.url() + "/a.zav");
        ASSERT_TRUE(entered.waitFor(true));
        stream_client_stop(client.handle);
        EXPECT_TRUE(left);
    }
}

/// Stops clients at every stage of their lives, while their callbacks call them.
void race(const std::string& url, const ClientOptions& settings)
{
    const Bytes talk = talkFrame(Bytes(320), 0);
    // The threads are joined when the vector is destroyed, so race() returns after all their
    // rounds are done.
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&, thread] {
            for (int round = 0; round < 8; ++round) {
                // handle and stopped are declared ahead of client and so outlive it, because the
                // callbacks refer to them. handle is filled in before start() so that they do not
                // find it null.
                StreamClientHandle handle = nullptr;
                std::atomic<bool> stopped = false;
                ClientOptions options = settings;
                options.onData = [&] {
                    stream_client_send_data(handle, talk.data(), int(talk.size()));
                    stream_client_setup_media(handle, 0);
                    EXPECT_FALSE(stopped);
                };
                options.onState = [&](int) { EXPECT_FALSE(stopped); };
                FlatClient client(options);
                handle = client.handle;
                client.start(url);
                // The 32 rounds stop at 32 different times, from 0 ms (thread 0, round 0) to 7 *
                // 32 + 3 * 8 = 248 ms, in steps of 8 ms.
                std::this_thread::sleep_for(std::chrono::milliseconds(round * 32 + thread * 8));
                stream_client_stop(handle);
                // Set after the stop has returned, so a callback that sees it true has run too
                // late.
                stopped = true;
            }
        });
    }
}

TEST(Stop, RacesWithCallbacksAndLeavesNoSocketOpen)
{
    // Made before the first count, so that descriptors which a first client opens for the whole
    // process are already in it.
    FlatClient warmUp;
    const size_t openFiles = countOpenFiles();
    {
        const ClipCamera device({.video = {.keyInterval = 2}}, "key");
        race(device.streamUrl(), {.transport = streamClientTcpZvavOverRtp, .mode = streamClientTalk, .psk = "key"});
        const GstRtspPeer server;
        race(server.url(), {.transport = streamClientUdp});
    }
    // A closed session can be held until the next tick of the timer, and this brings that tick on
    // without the wait.
    CSessionAliveTimer::injectTick();
    EXPECT_TRUE(eventually([&] { return countOpenFiles() <= openFiles; }));
}

TEST(Stop, FreesTheSessionOnceItsTimersAreGone)
{
    const ClipCamera camera;
    SessionOwner owner(TransportProtocol::Tcp, camera.streamUrl());
    ASSERT_TRUE(owner.waitFor(MSG_RTSP_READY));
    owner.session->Play();
    ASSERT_TRUE(owner.waitFor(MSG_RTSP_PLAY));

    const std::weak_ptr session = owner.session;
    // Takes the owner's reference away and lets go of it at the end of this statement, so whatever
    // still keeps the session alive on the next line is not the test.
    std::exchange(owner.session, nullptr)->close();
    EXPECT_FALSE(session.expired());
    CSessionAliveTimer::injectTick();
    EXPECT_TRUE(eventually([&] { return session.expired(); }));
}

} // namespace
