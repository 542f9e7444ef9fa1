// What it costs to cut a long recording into frames, beside ffmpeg's demuxer on the same pictures.

#include "Bench.h"
#include "support/Files.h"
#include "support/Media.h"

using namespace Zarvo;

int main()
{
    constexpr double kKiBPerMiB = 1024;

    const auto ffmpeg = Bench::measure(Test::kFfmpeg + "-i " + Bench::longTsFile() + " -c copy -f null -");
    const auto zvav = Bench::measure(Test::buildPath("bin/zv-frames") + " " + Bench::longZvavFile());
    Bench::reportRatio("zv-frames, ZVAV: CPU time", zvav.cpuSeconds, ffmpeg.cpuSeconds, "s", 0.25);
    Bench::reportLimit("zv-frames, ZVAV: peak memory", double(zvav.peakMemoryKiB) / kKiBPerMiB, "MiB", 32);

    const auto ts = Bench::measure(Test::buildPath("bin/zv-frames") + " " + Bench::longTsFile());
    Bench::reportRatio("zv-frames, TS: CPU time", ts.cpuSeconds, ffmpeg.cpuSeconds, "s", 0.75);
}
