/*
 * Composes ffmpeg and ffprobe command lines, runs them as child processes and turns what they
 * print into values that tests can compare. The functions that make media end in `fixture`, which
 * keeps each file under a name derived from its arguments and runs ffmpeg only when that file is
 * missing. The functions that read media pass the printed tables through `linesOf` and then parse
 * line by line. Paths go into the shell commands unquoted, so they must hold no spaces or shell
 * characters.
 */
#include "support/Media.h"

#include "support/Files.h"
#include "support/Process.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace Zarvo::Test {

namespace {

using std::to_string;

// `format` is the muxer's name, which can differ from the demuxer's; `extension` only names the
// fixture file.
struct CodecNames {
    std::string encoder;
    std::string format;
    std::string extension;
};

CodecNames namesOf(VideoCodec codec)
{
    switch (codec) {
    case VideoCodec::H264:
        // Without `-sc_threshold 0`, x264 could add key pictures at scene cuts, besides those that
        // `-g` asks for.
        return {"libx264 -preset veryfast -sc_threshold 0", "h264", "h264"};
    case VideoCodec::H265:
        return {"libx265 -preset ultrafast -x265-params log-level=error:open-gop=0:pools=1:info=0", "hevc", "h265"};
    case VideoCodec::Mpeg4:
        return {"mpeg4 -q:v 5", "m4v", "m4v"};
    case VideoCodec::Mpeg2:
        return {"mpeg2video -q:v 5", "mpeg2video", "m2v"};
    case VideoCodec::Jpeg:
        // This `-pix_fmt` comes after the yuv420p of `videoFixture`, and ffmpeg takes the last
        // one, so JPEG alone gets full-range samples.
        return {"mjpeg -q:v 5 -huffman default -force_duplicated_matrix 1 -pix_fmt yuvj420p", "mjpeg", "mjpeg"};
    }
    throw std::invalid_argument("unknown codec");
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() != '#')
            lines.push_back(line);
    }
    return lines;
}

} // namespace

std::string fixture(const std::string& arguments, const std::string& extension)
{
    // Only the argument text is hashed: changed arguments give a new file, but a changed ffmpeg
    // goes on using the old one.
    const std::string stem = buildPath("fixtures/" + to_string(std::hash<std::string>()(arguments)));
    const std::string path = stem + "." + extension;
    if (!std::filesystem::exists(path)) {
        // Tests run side by side, so the file gets its name only when it is whole, and keeps it if another was faster.
        const std::string draft = stem + "-" + to_string(gettid()) + "." + extension;
        std::filesystem::create_directories(buildPath("fixtures"));
        outputOf(kFfmpeg + arguments + " " + draft);
        std::error_code alreadyThere;
        // Unlike a rename, a hard link fails when the name is taken, so the first whole file
        // stays. The error is not read, and removing the draft takes away only its own name.
        std::filesystem::create_hard_link(draft, path, alreadyThere);
        std::filesystem::remove(draft);
    }
    return path;
}

std::string videoFixture(const VideoOptions& options)
{
    const CodecNames names = namesOf(options.codec);
    // The defaults give two seconds: 50 pictures at 25 a second, at most 25 to a key picture.
    // `encoderArguments` can override what stands before it, such as `-bf` or `-g`, but not `-f`,
    // which follows.
    return fixture("-f lavfi -i testsrc2=s=" + to_string(options.width) + "x" + to_string(options.height) +
                       ":r=" + to_string(options.frameRate) + " -frames:v " + to_string(options.frames) +
                       " -threads 1 -pix_fmt yuv420p -c:v " + names.encoder + " -bf 0 -g " +
                       to_string(options.keyInterval) + " " + options.encoderArguments + " -f " + names.format,
                   names.extension);
}

std::string toneFixture(const std::string& format, int sampleRate, double seconds)
{
    return fixture("-f lavfi -i sine=f=440:r=" + to_string(sampleRate) + ":d=" + to_string(seconds) + " -f " + format,
                   format);
}

std::vector<MediaPacket> packetsOf(const std::string& path)
{
    // The data muxer joins the packets with nothing between them, so their sizes have to come from
    // ffprobe, and both commands must choose the same stream. `-copyinkf` keeps packets ahead of
    // the first key packet, which a stream copy drops otherwise; the sizes would then no longer
    // fit the data.
    const std::string data = outputOf(kFfmpeg + "-i " + path + " -map 0:0 -c copy -copyinkf -f data -");
    const std::string table =
        outputOf("ffprobe -v error -select_streams 0 -show_entries packet=size,flags -of csv=p=0 " + path);

    std::vector<MediaPacket> packets;
    size_t offset = 0;
    for (const std::string& line : linesOf(table)) {
        // For "700,K__" `stoul` stops at the comma and gives 700, the K marks a key packet, and
        // the next packet begins at offset 700.
        const size_t size = std::stoul(line);
        packets.push_back({copyOf(asBytes(data.substr(offset, size))), line.find('K') != std::string::npos});
        offset += size;
    }
    return packets;
}

std::vector<std::string> pictureMd5s(const std::string& path, const std::string& inputArguments)
{
    // `passthrough` keeps ffmpeg from repeating or dropping pictures to even out the frame rate,
    // so there is one MD5 for each decoded picture. `run` stands here instead of `outputOf`
    // because ffmpeg can report a decoding error and still exit with 0.
    const ProcessResult result = run(kFfmpeg + "-threads 1 " + inputArguments + " -i " + path +
                                     " -map 0:v:0 -fps_mode passthrough -enc_time_base 1/90000 -f framemd5 -");
    if (result.exitCode != 0 || !result.err.empty())
        throw std::runtime_error("ffmpeg cannot decode " + path + " cleanly: " + result.err);
    return parseFrameMd5s(result.out);
}

std::vector<std::string> pictureMd5s(ByteView stream, VideoCodec codec)
{
    const TempDir folder;
    // The file has no extension to go by, so the demuxer is named. For MPEG-2 it is not called
    // what the muxer is.
    const std::string demuxer = codec == VideoCodec::Mpeg2 ? "mpegvideo" : namesOf(codec).format;
    return pictureMd5s(folder.write("stream", stream), "-f " + demuxer);
}

std::vector<double> probedNumbers(const std::string& path, const std::string& arguments)
{
    std::vector<double> numbers;
    for (const std::string& line : linesOf(outputOf("ffprobe -v error -of csv=p=0 " + arguments + " " + path))) {
        // A line such as "N/A" is left out, so the result can be shorter than the table, and
        // positions in the two need not match.
        if (double number = 0; std::istringstream(line) >> number)
            numbers.push_back(number);
    }
    return numbers;
}

std::vector<std::pair<double, double>> probedPairs(const std::string& path, const std::string& arguments)
{
    std::vector<std::pair<double, double>> pairs;
    for (const std::string& line : linesOf(outputOf("ffprobe -v error -of csv=p=0 " + arguments + " " + path))) {
        double first = 0;
        double second = 0;
        char comma = 0;
        // "188,0.04" gives a pair; "N/A,0.04" and a lone "188" give none.
        if (std::istringstream(line) >> first >> comma >> second && comma == ',')
            pairs.emplace_back(first, second);
    }
    return pairs;
}

std::vector<std::string> parseFrameMd5s(const std::string& text)
{
    std::vector<std::string> md5s = linesOf(text);
    // The MD5 is the last column. In a line without a space `rfind` gives `npos`, which plus 1 is
    // 0, so the line stays whole.
    for (std::string& line : md5s)
        line.erase(0, line.rfind(' ') + 1);
    return md5s;
}

} // namespace Zarvo::Test
