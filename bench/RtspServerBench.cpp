// What it costs zv-camera to serve a stream of 4 Mbit/s to many viewers, beside GStreamer's RTSP server.

#include "Bench.h"
#include "support/CameraProcess.h"
#include "support/Files.h"
#include "support/GstRtspPeer.h"
#include "support/RawRtspClient.h"

#include <cstdio>
#include <future>
#include <thread>

using namespace Zarvo;

namespace {

constexpr int kSeconds = 20;
constexpr int kViewers = 32;
/// Of the 20 s that the viewers watch: from when all of them have begun for a while, to well before the first ends.
constexpr auto kCountFrom = std::chrono::seconds(6);
constexpr auto kCountFor = std::chrono::seconds(8);

const Test::VideoOptions kVideo{.width = 1280,
                                .height = 720,
                                .frames = 750,
                                .keyInterval = 50,
                                .encoderArguments = "-b:v 4M -minrate 4M -maxrate 4M -bufsize 4M"};

struct Camera {
    Camera()
    {
        if (!process.waitForOutput("subtype=0\n"))
            throw std::runtime_error("zv-camera did not start: " + process.err());
        const std::string line = process.out();
        url = line.substr(line.find("rtsp://"), line.find('\n') - line.find("rtsp://"));
    }

    Test::Process process{Test::buildPath("bin/zv-camera") + " --port 0 --video " + Test::videoFixture(kVideo)};
    std::string url;
};

std::string viewersOf(const std::string& url)
{
    return Test::buildPath("bin/zv-rtsp") + " '" + url + "' --transport 3 --streams 32 --seconds " +
           std::to_string(kSeconds);
}

double gigabytesReceived(Test::Process& viewers)
{
    const auto result = viewers.wait();
    double bytes = 0;
    if (result.exitCode != 0 || std::sscanf(result.out.c_str(), "streams=32 frames=%*d bytes=%lf", &bytes) != 1)
        throw std::runtime_error("the viewers failed: " + result.out + result.err);
    return bytes / 1e9;
}

/// For each gigabyte, since a viewer that joins late waits for a key frame. Both servers share one stream. Meanwhile
/// both are counted, for a few seconds while the viewers watch, how often their threads switch.
void compareCpuTime()
{
    Test::GstRtspPeer peer({.video = kVideo, .audio = false, .shared = true});
    Camera camera;
    Test::Process ourViewers(viewersOf(camera.url));
    Test::Process peerViewers(viewersOf(peer.url()));
    std::this_thread::sleep_for(kCountFrom);
    const Bench::ThreadSwitches ourStart = Bench::threadSwitches(camera.process.id());
    const Bench::ThreadSwitches peerStart = Bench::threadSwitches(peer.processId());
    std::this_thread::sleep_for(kCountFor);
    const Bench::ThreadSwitches ourSwitches = Bench::threadSwitches(camera.process.id()) - ourStart;
    const Bench::ThreadSwitches peerSwitches = Bench::threadSwitches(peer.processId()) - peerStart;

    const double ours = gigabytesReceived(ourViewers);
    const double theirs = gigabytesReceived(peerViewers);
    camera.process.signal();
    Bench::reportRatio("zv-camera, 32 viewers: CPU time per GB", camera.process.wait().cpuSeconds / ours,
                       peer.stop().cpuSeconds / theirs, "s", 1);
    const double seconds = std::chrono::duration<double>(kCountFor).count();
    std::printf("thread switches per second under 32 viewers, in %.0f s: zv-camera %.0f (%.0f of them preempted), "
                "GStreamer's server %.0f (%.0f)\n",
                seconds, ourSwitches.total() / seconds, ourSwitches.preempted / seconds, peerSwitches.total() / seconds,
                peerSwitches.preempted / seconds);
}

/// The stream's aggregate address and its first track's, from the answer to DESCRIBE.
std::pair<std::string, std::string> describe(Test::RawRtspClient& client, const std::string& url)
{
    const Test::RawMessage reply = client.ask("DESCRIBE", url);
    if (reply.status != 200)
        throw std::runtime_error("DESCRIBE failed: " + reply.text);
    std::string base = reply.header("Content-Base").empty() ? url : reply.header("Content-Base");
    if (base.ends_with('/'))
        base.pop_back();
    const size_t media = reply.text.find("\nm=");
    const size_t control = reply.text.find("a=control:", media);
    if (media == std::string::npos || control == std::string::npos)
        throw std::runtime_error("no track in: " + reply.text);
    const size_t from = control + 10;
    std::string track = reply.text.substr(from, reply.text.find_first_of("\r\n", from) - from);
    if (!track.starts_with("rtsp://"))
        track = base + "/" + track;
    return {base, track};
}

/// A viewer that has begun to watch a recording of its own and then paused it.
std::unique_ptr<Test::RawRtspClient> pausedViewer(int port, const std::string& url)
{
    auto client = std::make_unique<Test::RawRtspClient>(port);
    const auto [base, track] = describe(*client, url);
    const auto require = [&](const std::string& method, const std::string& target, const std::string& headers) {
        if (const Test::RawMessage reply = client->ask(method, target, headers); reply.status != 200)
            throw std::runtime_error(method + " failed: " + reply.text);
    };
    require("SETUP", track, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
    require("PLAY", base, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    require("PAUSE", base, "");
    return client;
}

/// What a server does while it has nothing to send: how often its threads wake, with 32 viewers that paused.
void comparePausedWakes()
{
    Test::ClipCamera camera({.video = kVideo});
    Test::GstRtspPeer peer({.video = kVideo, .audio = false});
    const int peerPort = std::stoi(peer.url().substr(peer.url().rfind(':') + 1));
    std::vector<std::unique_ptr<Test::RawRtspClient>> viewers;
    for (int viewer = 0; viewer < kViewers; ++viewer) {
        viewers.push_back(pausedViewer(camera.port(), camera.recordingUrl()));
        viewers.push_back(pausedViewer(peerPort, peer.url()));
    }
    // What was on its way when they paused has gone.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const pid_t ours = camera.process().id();
    const Bench::ThreadSwitches ourStart = Bench::threadSwitches(ours);
    const Bench::ThreadSwitches peerStart = Bench::threadSwitches(peer.processId());
    std::this_thread::sleep_for(kCountFor);
    const double seconds = std::chrono::duration<double>(kCountFor).count();
    const double ourWakes = (Bench::threadSwitches(ours) - ourStart).wakes / seconds;
    const double peerWakes = (Bench::threadSwitches(peer.processId()) - peerStart).wakes / seconds;
    std::printf("wakes per second with 32 viewers paused: GStreamer's server %.2f\n", peerWakes);
    // GStreamer's server may sleep through it all, which leaves no ratio. Ours keeps timers of a second: the clean-up
    // of sessions, RTCP and the keep-alive, each of which wakes a reactor thread or two.
    Bench::reportLimit("zv-camera, 32 viewers paused: wakes per second", ourWakes, "", 10);
}

void countLosses()
{
    const Camera camera;
    const int port = std::stoi(camera.url.substr(camera.url.rfind(':') + 1));
    std::vector<std::future<int>> viewers(128);
    for (auto& viewer : viewers) {
        viewer = std::async(std::launch::async, [&] {
            Test::RawRtspClient client(port);
            client.play(camera.url);
            return Test::countRtpGaps(client, kSeconds * kVideo.frameRate);
        });
    }
    int gaps = 0;
    for (auto& viewer : viewers)
        gaps += viewer.get();
    Bench::reportLimit("zv-camera, 128 viewers: gaps in 20 s", gaps, "", 0);
}

} // namespace

int main()
try {
    compareCpuTime();
    comparePausedWakes();
    countLosses();
} catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
}
