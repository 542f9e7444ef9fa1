// What it costs to turn a long recording into an MP4, beside ffmpeg remuxing the same pictures.

#include "Bench.h"
#include "support/Files.h"
#include "support/Media.h"

using namespace Zarvo;

int main()
{
    const Test::TempDir dir;
    // Each writes a file of its own: emptying the other's output would be charged to the second.
    const auto ffmpeg =
        Bench::measure(Test::kFfmpeg + "-i " + Bench::longTsFile() + " -c copy " + dir.file("ffmpeg.mp4"));
    const auto ours = Bench::measure(Test::buildPath("bin/zv-convert") + " --to mp4 " + Bench::longZvavFile() + " " +
                                     dir.file("ours.mp4"));
    Bench::reportRatio("zv-convert, ZVAV to MP4: CPU time", ours.cpuSeconds, ffmpeg.cpuSeconds, "s", 0.5);
    Bench::reportLimit("zv-convert, ZVAV to MP4: peak memory", double(ours.peakMemoryKiB) / 1024, "MiB", 64);
}
