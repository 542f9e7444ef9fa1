// What the kit costs at rest, and what it costs to show sixteen live 1080p streams beside ffmpeg decoding as many.

#include "Bench.h"
#include "cloud/Cloud.h"
#include "support/CameraProcess.h"
#include "support/Files.h"
#include "support/Media.h"
#include "support/Screen.h"
#include "zavirezer/ZAVireZER.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace Zarvo;
using namespace std::chrono_literals;

namespace {

constexpr int kWindows = 16;
constexpr int kColumns = 4;
constexpr int kWindowWidth = 320; // sixteen fill the screen of 1280x1024
constexpr int kWindowHeight = 256;
constexpr auto kWarmUp = 3s;
constexpr int kRestSeconds = 10;
constexpr int kPlaySeconds = 20;

struct Listener : ZAVireZER_PlayerListener {
    void onPlayBegan(int) override
    {
        began.update([](int& count) { ++count; });
    }
    void onPlayerResult(int, std::string, int) override {}
    void onResolutionChanged(int, int, int) override {}
    void onReceiveData(int, int) override {}
    void onPlayFinished(int) override
    {
        finished.update([](int& count) { ++count; });
    }
    void onPlayTime(int, int) override {}
    void onBadFile(int) override {}

    Test::Watched<int> began;
    Test::Watched<int> finished;
};

struct Window {
    Window(Test::Screen& screen, int index, Listener& listener)
        : view(screen, kWindowWidth, kWindowHeight, index % kColumns * kWindowWidth, index / kColumns * kWindowHeight)
    {
        if (kit.initVideoPlay(index, view.handle()) != 0)
            throw std::runtime_error("the kit took no window");
        kit.setPlayerListener(&listener);
    }

    ~Window() { kit.uninitVideoPlay(); }

    Test::ScreenWindow view;
    ZAVireZER_VideoPlay kit;
};

/// What the process uses in that time.
double cpuSecondsOver(int seconds)
{
    const double before = Bench::processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return Bench::processCpuSeconds() - before;
}

/// All sixteen at once, each as long as it takes ffmpeg to decode that many seconds.
double ffmpegCpuSeconds(const std::string& url, int seconds)
{
    std::vector<std::unique_ptr<Test::Process>> decoders;
    for (int i = 0; i < kWindows; ++i) {
        decoders.push_back(std::make_unique<Test::Process>(Test::kFfmpeg + "-rtsp_transport tcp -i '" + url +
                                                           "' -map 0:v -t " + std::to_string(seconds) + " -f null -"));
    }
    double total = 0;
    for (auto& decoder : decoders) {
        const auto result = decoder->wait();
        if (result.exitCode != 0)
            throw std::runtime_error("ffmpeg failed: " + result.err);
        total += result.cpuSeconds;
    }
    return total;
}

void run()
{
    Test::Screen screen;
    const Test::CameraProcess camera("--video " + Bench::tenSecondsFile());
    const Sim::Cloud cloud({.streamUrl = camera.url()});
    const Test::TempDir folder;
    cloud.writeCaFile(folder.file("ca.pem"));
    Listener listener;

    // The kit logs to the standard output.
    const Platform::FileDescriptor terminal(dup(STDOUT_FILENO));
    dup2(Platform::FileDescriptor(open("/dev/null", O_WRONLY)).get(), STDOUT_FILENO);
    ZAVireZER_Api::GetInstance()->initOpenApi("127.0.0.1", cloud.port(), folder.file("ca.pem").c_str());
    std::array<std::unique_ptr<Window>, kWindows> windows;
    windows[0] = std::make_unique<Window>(screen, 0, listener);
    std::this_thread::sleep_for(kWarmUp);
    const double resting = cpuSecondsOver(kRestSeconds) / kRestSeconds;

    for (int index = 1; index < kWindows; ++index)
        windows[index] = std::make_unique<Window>(screen, index, listener);
    for (auto& window : windows)
        window->kit.playRtspReal("token", "device", 1, 0);
    const bool allBegan = listener.began.waitFor(kWindows);
    std::this_thread::sleep_for(kWarmUp);
    const double playing = cpuSecondsOver(kPlaySeconds);
    const int finished = listener.finished.get();
    for (auto& window : windows)
        window.reset();
    ZAVireZer_Utils::SetLogInfo(ZAVireZer_Utils::LogOff, folder.file("kit").c_str(), 0, ZAVireZer_Utils::TwoFiles);
    if (!allBegan || finished != 0)
        throw std::runtime_error("not every window went on playing");

    // ffmpeg's start is left out, as the kit's is: what a longer decode costs more than a shorter one. Meanwhile the
    // kit's sessions finish closing, which they log.
    const std::string url = camera.liveUrl();
    const double ffmpeg = ffmpegCpuSeconds(url, kPlaySeconds + 5) - ffmpegCpuSeconds(url, 5);
    dup2(terminal.get(), STDOUT_FILENO);

    // At rest the kit should not keep a processor from sleeping: a thousandth of one at most.
    Bench::reportLimit("kit at rest, one window: CPU per second", resting * 1000, "ms", 1);
    // It decodes with the same library as ffmpeg, and also turns each picture into its window's size and shows it.
    Bench::reportRatio("16 windows of 1080p, 20 s: CPU time", playing, ffmpeg, "s", 1.25);
}

} // namespace

int main()
try {
    run();
} catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
}
