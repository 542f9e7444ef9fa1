// How long live view takes to show its first picture, the two requests to the open API included, beside ffmpeg on the
// same RTSP server.

#include "Bench.h"
#include "cloud/Cloud.h"
#include "support/Files.h"
#include "support/GstRtspPeer.h"
#include "support/Screen.h"
#include "zavirezer/ZAVireZER.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <stdexcept>

using namespace Zarvo;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Listener : ZAVireZER_PlayerListener {
    void onPlayBegan(int) override { began.set(true); }
    void onPlayerResult(int, std::string, int) override {}
    void onResolutionChanged(int, int, int) override {}
    void onReceiveData(int, int) override {}
    void onPlayFinished(int) override {}
    void onPlayTime(int, int) override {}
    void onBadFile(int) override {}

    Test::Watched<bool> began;
};

double kitTime(const Test::ScreenWindow& window)
{
    Listener listener;
    ZAVireZER_VideoPlay player;
    player.initVideoPlay(0, window.handle());
    player.setPlayerListener(&listener);
    const auto start = Clock::now();
    player.playRtspReal("token", "device", 1, 0);
    if (!listener.began.waitFor(true))
        throw std::runtime_error("the kit showed no picture");
    return millisecondsSince(start);
}

double ffmpegTime(const std::string& url, const std::string& options)
{
    const auto start = Clock::now();
    Test::Process ffmpeg(Test::kFfmpeg + options + " -rtsp_transport tcp -i " + url +
                         " -map 0:v -frames:v 1 -flush_packets 1 -f framecrc -");
    if (!ffmpeg.waitForOutput("\n0,"))
        throw std::runtime_error("ffmpeg decoded no picture: " + ffmpeg.err());
    return millisecondsSince(start);
}

double median(const auto& measure)
{
    std::array<double, 7> times;
    std::ranges::generate(times, measure);
    std::ranges::sort(times);
    return times[times.size() / 2];
}

} // namespace

int main()
{
    Test::Screen screen;
    const Test::ScreenWindow window(screen, 1280, 720);
    const Test::GstRtspPeer server({.video = {.width = 1280, .height = 720, .frames = 250}});
    const Sim::Cloud cloud({.streamUrl = server.url()});
    const Test::TempDir folder;
    cloud.writeCaFile(folder.file("ca.pem"));

    // The kit logs to the standard output.
    const Platform::FileDescriptor terminal(dup(STDOUT_FILENO));
    dup2(Platform::FileDescriptor(open("/dev/null", O_WRONLY)).get(), STDOUT_FILENO);
    ZAVireZER_Api::GetInstance()->initOpenApi("127.0.0.1", cloud.port(), folder.file("ca.pem").c_str());
    const double ours = median([&] { return kitTime(window); });
    const double usual = median([&] { return ffmpegTime(server.url(), ""); });
    const double hurried = median([&] { return ffmpegTime(server.url(), "-probesize 32 -threads 1"); });
    ZAVireZer_Utils::SetLogInfo(ZAVireZer_Utils::LogOff, folder.file("kit").c_str(), 0, ZAVireZer_Utils::TwoFiles);
    dup2(terminal.get(), STDOUT_FILENO);

    Bench::reportRatio("live view: time to the first picture", ours, usual, "ms", 0.5);
    std::printf("(ffmpeg takes %.0f ms when it is told not to probe the stream)\n", hurried);
}
