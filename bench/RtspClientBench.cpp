// What it costs to receive 32 streams of 4 Mbit/s in one process, beside 32 of ffmpeg's clients, one stream each.

#include "Bench.h"
#include "support/Files.h"
#include "support/GstRtspPeer.h"

#include <cstdio>
#include <memory>
#include <vector>

using namespace Zarvo;

int main()
{
    constexpr int kStreams = 32;
    // At 25 frames a second this is 30 s, and 32 streams should bring 32 * 750 = 24000 frames.
    constexpr int kFrames = 750;
    constexpr double kKiBPerMiB = 1024;

    const Test::GstRtspPeer server({.video = {.width = 1280,
                                              .height = 720,
                                              .frames = kFrames,
                                              .keyInterval = 50,
                                              .encoderArguments = "-b:v 4M -minrate 4M -maxrate 4M -bufsize 4M"},
                                    .audio = false});
    const std::string client = Test::buildPath("bin/zv-rtsp") + " " + server.url();
    const std::string ffmpegClient = Test::kFfmpeg + "-rtsp_transport tcp -i " + server.url() + " -c copy -f null -";
    // The two single clients start first and run beside our 32 streams, so all three draw on the
    // server at once. The single run of ours is the baseline for memory below.
    Test::Process ffmpegRun(ffmpegClient);
    Test::Process oneRun(client);
    const auto many = Test::run(client + " --streams " + std::to_string(kStreams));
    const auto one = oneRun.wait();
    const auto ffmpeg = ffmpegRun.wait();

    // Then as many of ffmpeg's at once, which the server and the machine bear as they bore ours.
    std::vector<std::unique_ptr<Test::Process>> ffmpegRuns;
    for (int stream = 0; stream < kStreams; ++stream)
        ffmpegRuns.push_back(std::make_unique<Test::Process>(ffmpegClient));
    double ffmpegsCpuSeconds = 0;
    int ffmpegsFailed = 0;
    // Failures are counted and not acted on here, so that every client is waited for and its CPU
    // time added.
    for (const auto& run : ffmpegRuns) {
        const auto result = run->wait();
        ffmpegsCpuSeconds += result.cpuSeconds;
        ffmpegsFailed += result.exitCode != 0;
    }

    int frames = 0;
    // "%*d" reads a number without storing or counting it, so a full match returns 1.
    if (many.exitCode != 0 || one.exitCode != 0 || ffmpeg.exitCode != 0 || ffmpegsFailed != 0 ||
        std::sscanf(many.out.c_str(), "streams=%*d frames=%d", &frames) != 1) {
        std::fprintf(stderr, "a client failed: %s\n", (many.err + one.err + ffmpeg.err).c_str());
        return 1;
    }
    std::printf("zv-rtsp, %d s: %s", kFrames / 25, many.out.c_str());
    // A limit of 0 is met by equality alone or less: 23990 frames received make 10 lost, which
    // misses it.
    Bench::reportLimit("zv-rtsp, 32 streams: frames lost", kStreams * kFrames - frames, "", 0);
    Bench::reportRatio("zv-rtsp, 32 streams: CPU time per stream", many.cpuSeconds / kStreams,
                       ffmpegsCpuSeconds / kStreams, "s", 0.25);
    std::printf("(beside one ffmpeg alone, as this row was once measured: %.3f s, ratio %.2f)\n", ffmpeg.cpuSeconds,
                many.cpuSeconds / kStreams / ffmpeg.cpuSeconds);
    // Subtracting the single run takes out what the process needs anyway, leaving 31 further
    // streams. With 40960 KiB against 9216 KiB, 31744 / 31 / 1024 is exactly 1 MiB, which still
    // meets the limit.
    Bench::reportLimit("zv-rtsp, 32 streams: memory per further one",
                       double(many.peakMemoryKiB - one.peakMemoryKiB) / (kStreams - 1) / kKiBPerMiB, "MiB", 1);
}
