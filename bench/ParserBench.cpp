// What it costs to cut a long recording into frames, beside ffmpeg's demuxer on the same pictures.

#include "Bench.h"
#include "support/Files.h"
#include "support/Media.h"

#include <cstdio>

using namespace Zarvo;

int main()
{
    constexpr double kKiBPerMiB = 1024;
    const auto frames = [](const std::string& file) {
        return Bench::measure(Test::buildPath("bin/zv-frames") + " " + file);
    };
    const auto ffmpeg = [](const std::string& file) {
        return Bench::measure(Test::kFfmpeg + "-i " + file + " -c copy -f null -");
    };

    // ffmpeg cannot read ZVAV, so its peer is the same pictures in the container that frames them most alike.
    const auto zvav = frames(Bench::longZvavFile());
    const auto ffmpegMatroska = ffmpeg(Bench::longMatroskaFile());
    Bench::reportRatio("zv-frames, ZVAV beside ffmpeg on Matroska: CPU time", zvav.cpuSeconds,
                       ffmpegMatroska.cpuSeconds, "s", 0.25);
    Bench::reportLimit("zv-frames, ZVAV: peak memory", double(zvav.peakMemoryKiB) / kKiBPerMiB, "MiB", 32);

    // Both on one input.
    const auto ts = frames(Bench::longTsFile());
    const auto ffmpegTs = ffmpeg(Bench::longTsFile());
    Bench::reportRatio("zv-frames, TS: CPU time", ts.cpuSeconds, ffmpegTs.cpuSeconds, "s", 0.75);
    std::printf("(ZVAV beside ffmpeg on TS, as this row was once measured: ratio %.2f)\n",
                zvav.cpuSeconds / ffmpegTs.cpuSeconds);
}
