// What it costs to turn a long recording into an MP4, beside ffmpeg remuxing the same pictures.

#include "Bench.h"
#include "support/Files.h"
#include "support/Media.h"

#include <cstdio>

using namespace Zarvo;

int main()
{
    const Test::TempDir dir;
    // Each writes a file of its own: emptying the other's output would be charged to the second.
    const auto ffmpeg = [&](const std::string& file, const std::string& output) {
        return Bench::measure(Test::kFfmpeg + "-i " + file + " -c copy " + dir.file(output));
    };
    const auto ours = [&](const std::string& file, const std::string& output) {
        return Bench::measure(Test::buildPath("bin/zv-convert") + " --to mp4 " + file + " " + dir.file(output));
    };

    // ffmpeg cannot read ZVAV, so its peer starts from the same pictures in the container that frames them most alike.
    const auto zvav = ours(Bench::longZvavFile(), "zvav.mp4");
    const auto ffmpegMatroska = ffmpeg(Bench::longMatroskaFile(), "matroska.mp4");
    Bench::reportRatio("zv-convert, ZVAV to MP4 beside Matroska: CPU time", zvav.cpuSeconds, ffmpegMatroska.cpuSeconds,
                       "s", 0.5);
    Bench::reportLimit("zv-convert, ZVAV to MP4: peak memory", double(zvav.peakMemoryKiB) / 1024, "MiB", 64);

    // A camera's recording with its G.711, both of which become AAC of 48 kHz, up to the source's 4 kHz.
    const auto zvavSound = ours(Bench::longZvavFileWithSound(), "zvav-alaw.mp4");
    const auto ffmpegSound =
        Bench::measure(Test::kFfmpeg + "-i " + Bench::longMatroskaFileWithSound() +
                       " -c:v copy -c:a aac -ar 48000 -b:a 32k -cutoff 4000 " + dir.file("matroska-alaw.mp4"));
    Bench::reportRatio("zv-convert, ZVAV with G.711 to MP4 beside Matroska: CPU time", zvavSound.cpuSeconds,
                       ffmpegSound.cpuSeconds, "s", 1);

    // Both from one input.
    const auto ts = ours(Bench::longTsFile(), "ts.mp4");
    const auto ffmpegTs = ffmpeg(Bench::longTsFile(), "ffmpeg-ts.mp4");
    Bench::reportRatio("zv-convert, TS to MP4: CPU time", ts.cpuSeconds, ffmpegTs.cpuSeconds, "s", 0.75);
    std::printf("(ZVAV to MP4 beside ffmpeg from TS, as this row was once measured: ratio %.2f)\n",
                zvav.cpuSeconds / ffmpegTs.cpuSeconds);
}
