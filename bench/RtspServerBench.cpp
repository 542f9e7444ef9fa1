// What it costs zv-camera to serve a stream of 4 Mbit/s to many viewers, beside GStreamer's RTSP server.

#include "Bench.h"
#include "support/Files.h"
#include "support/GstRtspPeer.h"
#include "support/RawRtspClient.h"

#include <cstdio>
#include <future>

using namespace Zarvo;

namespace {

constexpr int kSeconds = 20;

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

/// For each gigabyte, since a viewer that joins late waits for a key frame. Both servers share one stream.
void compareCpuTime()
{
    Test::GstRtspPeer peer({.video = kVideo, .audio = false, .shared = true});
    Camera camera;
    Test::Process ourViewers(viewersOf(camera.url));
    Test::Process peerViewers(viewersOf(peer.url()));
    const double ours = gigabytesReceived(ourViewers);
    const double theirs = gigabytesReceived(peerViewers);
    camera.process.signal();
    Bench::reportRatio("zv-camera, 32 viewers: CPU time per GB", camera.process.wait().cpuSeconds / ours,
                       peer.stop().cpuSeconds / theirs, "s", 1);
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
    countLosses();
} catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
}
