/*
 * Runs the zv-rtsp program as a process of its own and judges it from outside: by exit code,
 * output, error line, saved file, run time and peak memory. The servers are a camera process, a
 * GStreamer peer and scripted peers that misbehave. Runs in which frames arrive are to end with
 * code 0, and those without a frame with code 1, totals of zero and a single line that gives the
 * reason.
 */
#include "support/CameraProcess.h"
#include "support/Files.h"
#include "support/GstRtspPeer.h"
#include "support/HostileStreams.h"
#include "support/ScriptedRtspPeer.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>

using namespace Zarvo;
using namespace Zarvo::Test;

namespace {

// The quotes keep characters such as & in the address away from the shell, so url must not hold a
// single quote itself. options is added as it stands.
std::string zvRtsp(const std::string& url, const std::string& options = "")
{
    return buildPath("bin/zv-rtsp") + " '" + url + "' " + options;
}

TEST(ZvRtsp, SavesTheFirstStreamAndCountsThemAll)
{
    const Bytes clip = joined(zvavFrames());
    const ClipCamera camera({}, "key");
    const TempDir folder;
    const auto result =
        run(zvRtsp(camera.recordingUrl(), "--transport 4 --psk key --streams 3 --out " + folder.file("out")));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The totals cover all three streams, 50 frames each, while the file compared below holds the
    // clip once.
    EXPECT_EQ(result.out, "streams=3 frames=150 bytes=" + std::to_string(3 * clip.size()) + "\n");
    EXPECT_TRUE(readFile(folder.file("out")) == clip);
}

TEST(ZvRtsp, EndsALiveStreamAtCtrlCOrWhenTheTimeIsUp)
{
    ClipCamera camera;
    const TempDir folder;
    // Creates the file empty before the program starts, so that the polling below has something to
    // read from the beginning.
    const std::string out = folder.write("out", {});
    Process interrupted(zvRtsp(camera.streamUrl(), "--out " + out));
    ASSERT_TRUE(eventually([&] { return !readFile(out).empty(); }));
    interrupted.signal(SIGINT);
    EXPECT_EQ(interrupted.wait().exitCode, 0);
    EXPECT_TRUE(camera.waitForViewerToLeave());

    // A live stream does not end by itself, so it is the time limit that lets this run return.
    EXPECT_THAT(run(zvRtsp(camera.streamUrl(), "--seconds 0.5")).out, testing::StartsWith("streams="));
}

TEST(ZvRtsp, GivesOneLineOfReasonWhenNoFrameArrives)
{
    const GstRtspPeer peer({.auth = "digest", .password = "secret"});
    const ClipCamera camera;
    // The first four commands fail at a server or on the way to it, the last three on the address
    // itself. For those three the message repeats the address.
    const std::pair<std::string, std::string> cases[] = {
        {zvRtsp(peer.url("viewer:wrong")), "the server refused the credentials"},
        {zvRtsp(peer.url("viewer:secret"), "--transport 4"), "the server answered 461 Unsupported transport"},
        {zvRtsp(camera.url() + "/nothing"), "the server answered 404 Not Found"},
        {zvRtsp("rtsp://127.0.0.1:1/a"), "the connection to the server was refused or could not be made"},
        {zvRtsp("http://127.0.0.1/"), "http://127.0.0.1/: not an rtsp:// address"},
        {zvRtsp(camera.url()), camera.url() + ": the address has no path"},
        {zvRtsp("rtsp://127.0.0.1:99999/a"), "rtsp://127.0.0.1:99999/a: no host, or a bad port"},
    };
    // The line with the totals is printed on failure as well, and the reason goes to the error
    // output alone.
    for (const auto& [command, reason] : cases) {
        const auto result = run(command);
        EXPECT_EQ(result.exitCode, 1) << command;
        EXPECT_EQ(result.out, "streams=0 frames=0 bytes=0\n");
        EXPECT_EQ(result.err, "zv-rtsp: " + reason + "\n");
    }
}

TEST(ZvRtsp, GivesUpAServerThatKeepsTalkingWithoutAFrame)
{
    std::atomic<bool> done = false;
    const ScriptedRtspPeer peer({.onRequest = [&](const PeerRequest& request, PeerConnection& connection) {
        // Returning false leaves the request to the peer's own answers, so the client gets as far
        // as PLAY in the usual way.
        if (request.method != "PLAY")
            return false;
        connection.reply(request, 200);
        // The connection is busy the whole time, so a watchdog that took any traffic as a sign of
        // life would not fire.
        for (unsigned cseq = 2; !done; ++cseq)
            connection.send(asBytes("SET_PARAMETER rtsp://peer/ RTSP/1.0\r\nCSeq: " + std::to_string(cseq) +
                                    "\r\nContent-Length: 0\r\n\r\n"));
        return true;
    }});
    const auto began = std::chrono::steady_clock::now();
    const auto result = run(zvRtsp(peer.url()));
    // Ends the loop in onRequest before peer goes out of scope. done is declared ahead of peer
    // because that loop reads it.
    done = true;
    // Between one and two ticks of the watchdog after PLAY.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(25));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "streams=0 frames=0 bytes=0\n");
    EXPECT_EQ(result.err, "zv-rtsp: no frame arrived in time\n");
}

TEST(ZvRtsp, GivesUpEachServerThatNeverMakesAFrameInBoundedMemory)
{
    // The program's own, and at most one frame in reassembly: far below what a flood that were kept would take in its
    // 20 s.
    constexpr long kMostMemoryKiB = mostMemoryKiB(40 << 10);
    const std::vector<HostileStream> cases = hostileStreams();
    std::atomic<bool> done = false;
    std::vector<std::unique_ptr<ScriptedRtspPeer>> peers;
    std::vector<std::unique_ptr<Process>> programs;
    const auto began = std::chrono::steady_clock::now();
    // All programs run side by side, so the test takes about one time limit and not one for each
    // case. The 25 seconds are counted from before the first start and hold for the whole group.
    for (const HostileStream& c : cases) {
        peers.push_back(std::make_unique<ScriptedRtspPeer>(hostilePeer(c, done)));
        programs.push_back(
            std::make_unique<Process>(zvRtsp(peers.back()->url(), "--transport " + std::to_string(c.transport))));
    }
    for (size_t index = 0; index < cases.size(); ++index) {
        const ProcessResult result = programs[index]->wait();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(25)) << cases[index].what;
        EXPECT_EQ(result.err, "zv-rtsp: no frame arrived in time\n") << cases[index].what;
        // The bound starts from 40 << 10 = 40960 KiB, which is 40 MiB.
        EXPECT_LT(result.peakMemoryKiB, kMostMemoryKiB) << cases[index].what;
    }
    // Set after the last program has ended, so that no peer stops misbehaving while a program is
    // still being measured.
    done = true;
}

} // namespace
