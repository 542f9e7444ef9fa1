#pragma once

#include "mediabase/Bytes.h"

#include <string>
#include <utility>
#include <vector>

/// Media made and judged by ffmpeg. What fails here throws, which fails the test.
namespace Zarvo::Test {

/// The start of a quiet ffmpeg command line.
inline const std::string kFfmpeg = "ffmpeg -nostdin -y -v error ";

/// The path of the file that ffmpeg writes for these arguments, e.g. `fixture("-f lavfi -i sine=d=1", "wav")`.
/// It is made once for each build folder and shared between tests, so nobody changes it.
std::string fixture(const std::string& arguments, const std::string& extension);

enum class VideoCodec { H264, H265, Mpeg4, Mpeg2, Jpeg };

struct VideoOptions {
    VideoCodec codec = VideoCodec::H264;
    int width = 320;
    int height = 240;
    int frameRate = 25;
    int frames = 50;
    int keyInterval = 25;
    std::string encoderArguments; ///< Put after the defaults (no B frames), so they win.
};

/// A raw elementary stream in which no two pictures are alike.
std::string videoFixture(const VideoOptions& options = {});

/// A mono 440 Hz tone in one of ffmpeg's raw formats: "alaw", "mulaw", "s16le", "adts", "mp2".
std::string toneFixture(const std::string& format, int sampleRate = 8000, double seconds = 2);

struct MediaPacket {
    Bytes data;
    bool key = false;
};

/// The packets of a file's first stream as ffmpeg's demuxer cuts them: for video, one for each picture.
std::vector<MediaPacket> packetsOf(const std::string& path);

/// The MD5 of each decoded picture. Any error line of ffmpeg's throws.
std::vector<std::string> pictureMd5s(const std::string& path, const std::string& inputArguments = "");

/// The same for an elementary stream in memory.
std::vector<std::string> pictureMd5s(ByteView stream, VideoCodec codec);

/// The MD5 column of ffmpeg's framemd5 output.
std::vector<std::string> parseFrameMd5s(const std::string& text);

/// What ffprobe shows of the file for arguments such as "-show_entries format=duration": one number for each line
/// that begins with one.
std::vector<double> probedNumbers(const std::string& path, const std::string& arguments);

/// The same where each line holds two fields, such as "-show_entries frame=pkt_pos,best_effort_timestamp_time": the two
/// numbers of each line that holds them, in the order that ffprobe prints its fields.
std::vector<std::pair<double, double>> probedPairs(const std::string& path, const std::string& arguments);

} // namespace Zarvo::Test
