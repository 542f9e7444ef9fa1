// The program zv-camera against ffmpeg, GStreamer and the kit's own client.
#include "mediabase/MpegAudio.h"
#include "mediabase/RtpPacket.h"
#include "mediabase/Zvav.h"
#include "netframework/SockDgram.h"
#include "streamapp/server/RunningCamera.h"
#include "support/CameraProcess.h"
#include "support/RawRtspClient.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

using namespace Zarvo;
using namespace Zarvo::Test;
using testing::HasSubstr;

namespace {

void expectSoundOf(const std::string& source, const std::vector<Bytes>& packets)
{
    const Bytes once = readFile(source);
    const std::string twice = std::string(asText(once)) + std::string(asText(once));
    ASSERT_GE(packets.size(), 3U);
    for (const Bytes& packet : packets)
        ASSERT_NE(twice.find(asText(packet)), std::string::npos);
}

/// Of the sound as ffmpeg decodes it.
double secondsOf(const std::string& file, const std::string& inputArguments = "")
{
    return static_cast<double>(
               outputOf(kFfmpeg + inputArguments + " -i " + file + " -map 0:a -ac 1 -ar 48000 -f s16le -").size()) /
           2 / 48000;
}

/// What gst-launch printed on stderr but for one harmless warning: where rtspsrc adds both pads at once, the
/// pipeline's builder lets go of its handlers twice, and GLib says so.
std::string errorsOf(const ProcessResult& gstreamer)
{
    static const std::regex builderRace(
        R"(\n?\(gst-launch-1.0:\d+\): GLib-GObject-WARNING \*\*: [^\n]* has no handler with id '\d+'\n)");
    return std::regex_replace(gstreamer.err, builderRace, "");
}

/// The first group of the pattern's first match in the text; empty when there is none.
std::string firstGroup(const std::string& text, const std::string& pattern)
{
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
}

/// The sound that the kit's own client keeps of a recording, in the frames that it writes into `kept`.
Bytes soundKeptByTheKit(const std::string& url, const std::string& kept)
{
    const ProcessResult kit = run(buildPath("bin/zv-rtsp") + " '" + url + "' --seconds 10 --transport 3 --out " + kept);
    EXPECT_EQ(kit.exitCode, 0) << kit.err;
    Bytes sound;
    const Bytes frames = readFile(kept);
    for (ByteView rest = frames; const auto frame = MediaBase::parseZVAVFrame(rest);) {
        if (!frame->header.isVideo())
            append(sound, frame->body);
        rest = rest.subspan(frame->header.totalLength);
    }
    return sound;
}

struct Media {
    VideoCodec video;
    std::string audio;
};

class CameraPlays : public testing::TestWithParam<Media> {
protected:
    std::string ffmpeg(const std::string& transport) const
    {
        const std::string out = dir.file(transport);
        return kFfmpeg + "-rtsp_transport " + transport + " -i '" + camera.url() + "' -map 0:v -c copy -frames:v 40 " +
               out + "." + codec + " -map 0:a -c copy -frames:a 10 " + out + ".mka";
    }

    std::string gstreamer(const std::string& transport) const
    {
        const std::string sink = " ! multifilesink async=false location=" + dir.file(transport);
        return "gst-launch-1.0 -q rtspsrc name=s latency=200 protocols=" + transport + " location='" + camera.url() +
               "' s. ! rtp" + codec + "depay ! video/x-" + codec + ",stream-format=byte-stream,alignment=au" + sink +
               "-video%d s. ! " + (GetParam().audio == "alaw" ? "rtppcmadepay" : "rtpmp4gdepay") + sink + "-audio%d";
    }

    const std::string codec = GetParam().video == VideoCodec::H264 ? "h264" : "h265";
    const std::string video = videoFixture({.codec = GetParam().video, .keyInterval = 10});
    const std::string audio = toneFixture(GetParam().audio);
    const TempDir dir;
    const RunningCamera camera{"--video " + video + " --audio " + audio};
};

TEST_P(CameraPlays, ToFfmpegAndGStreamerOverTcpAndUdpAtOnce)
{
    std::map<std::string, Process> ffmpegs;
    std::map<std::string, Process> gstreamers;
    for (const std::string transport : {"tcp", "udp"}) {
        ffmpegs.try_emplace(dir.file(transport), ffmpeg(transport));
        gstreamers.try_emplace(dir.file(transport), gstreamer(transport));
    }
    const auto pictures = pictureMd5s(video);
    for (auto& [out, viewer] : ffmpegs) {
        SCOPED_TRACE("ffmpeg " + out);
        ASSERT_EQ(viewer.wait().exitCode, 0) << viewer.err();
        expectPicturesOf(pictures, pictureMd5s(out + "." + codec));
        std::vector<Bytes> sound;
        for (const MediaPacket& packet : packetsOf(out + ".mka"))
            sound.push_back(packet.data);
        expectSoundOf(audio, sound);
    }
    for (auto& [out, viewer] : gstreamers) {
        SCOPED_TRACE("GStreamer " + out + viewer.err());
        expectPicturesOf(pictures, pictureMd5s(joined(numberedFiles(out + "-video", kPictures)), GetParam().video));
        expectSoundOf(audio, numberedFiles(out + "-audio", 10));
    }
}

INSTANTIATE_TEST_SUITE_P(, CameraPlays,
                         testing::Values(Media{VideoCodec::H264, "alaw"}, Media{VideoCodec::H264, "adts"},
                                         Media{VideoCodec::H265, "alaw"}, Media{VideoCodec::H265, "adts"}),
                         [](const auto& info) {
                             return (info.param.video == VideoCodec::H264 ? "H264_" : "H265_") + info.param.audio;
                         });

/// A recording's sound of a codec whose clock or channels its name alone does not give.
struct RecordedSound {
    std::string name;
    std::string source; ///< ffmpeg's arguments for 2 s of a tone in a raw format; for AMR, GStreamer's pipeline.
    std::string extension;
    uint8_t codec;
    int sampleRate;
    int channels;
    std::string rtpmap;
    std::string depayloader; ///< GStreamer's.
    int clockRate;
    int bitsPerSample = 16; ///< Of a format that counts samples.
    int frameMs = 40;       ///< Of a frame of ours, which takes more than one packet.
};

class RecordedSoundPlays : public testing::TestWithParam<RecordedSound> {
protected:
    /// ffmpeg here has no encoder of AMR.
    static std::string fixtureOf(const RecordedSound& row)
    {
        if (row.extension != "amr")
            return fixture(row.source + " -f " + row.extension, row.extension);
        const std::string path = buildPath("fixtures/" + std::to_string(std::hash<std::string>()(row.source)) + ".amr");
        if (!std::filesystem::exists(path)) {
            const std::string draft = path + "-" + std::to_string(getpid());
            outputOf("gst-launch-1.0 -q " + row.source + " ! filesink location=" + draft);
            std::filesystem::rename(draft, path);
        }
        return path;
    }

    /// Whether ffmpeg keeps the sound decoded, as Matroska has no code for it.
    static bool keptDecoded(const RecordedSound& row)
    {
        return row.extension == "g726le" || row.extension == "amr" || row.extension == "g723_1";
    }

    /// G.723.1 at 6.3 kbit/s: 24 bytes for each 30 ms.
    static size_t bytesOf(const RecordedSound& row, size_t samples)
    {
        return row.extension == "g723_1" ? samples / 240 * 24 : samples * row.bitsPerSample / 8 * row.channels;
    }

    static ClipSound soundOf(const RecordedSound& row, const std::string& file)
    {
        ClipSound sound{.codec = row.codec, .sampleRate = row.sampleRate, .channels = row.channels};
        if (row.clockRate == 90000) {
            // Five frames of MPEG audio to a frame of ours, which takes more than one packet.
            const std::vector<MediaPacket> frames = packetsOf(file);
            for (size_t first = 0; first < frames.size(); first += 5) {
                Bytes body;
                for (size_t i = first; i < std::min(first + 5, frames.size()); ++i)
                    append(body, frames[i].data);
                sound.frames.emplace_back(static_cast<int>(first * 1152 * 1000 / row.sampleRate), std::move(body));
            }
        } else if (row.extension == "amr") {
            // Behind the file's magic, each frame of 20 ms is its header and its speech, of a size by its mode.
            constexpr std::array<size_t, 16> kSpeechSizes = {12, 13, 15, 17, 19, 20, 26, 31, 5};
            const Bytes amr = readFile(file);
            ByteView frames = ByteView(amr).subspan(std::string_view("#!AMR\n").size());
            for (int ms = 0; !frames.empty(); ms += row.frameMs) {
                size_t size = 0;
                for (int each = 0; each < row.frameMs / 20 && size < frames.size(); ++each)
                    size += 1 + kSpeechSizes[frames[size] >> 3 & 0x0F];
                sound.frames.emplace_back(ms, copyOf(frames.first(std::min(size, frames.size()))));
                frames = frames.subspan(size);
            }
        } else {
            const Bytes samples = readFile(file);
            const size_t frameSize = bytesOf(row, static_cast<size_t>(row.sampleRate * row.frameMs / 1000));
            for (size_t at = 0; at < samples.size(); at += frameSize)
                sound.frames.emplace_back(
                    static_cast<int>(at / frameSize * row.frameMs),
                    copyOf(ByteView(samples).subspan(at).first(std::min(frameSize, samples.size() - at))));
        }
        return sound;
    }

    const RecordedSound& row = GetParam();
    const std::string source = fixtureOf(row);
    // Sampled sound has no header to say what it is. G.726 is only ever mono.
    const std::string raw = row.clockRate == 90000 || row.extension == "amr" ? ""
                            : row.extension == "g723_1"                      ? " -f g723_1"
                            : row.extension == "g726le"
                                ? " -f g726le -code_size " + std::to_string(row.bitsPerSample)
                                : " -f " + row.extension + " -ar " + std::to_string(row.sampleRate) + " -ac " +
                                      std::to_string(row.channels);
    const double seconds = secondsOf(source, raw);
    // GStreamer plays a recording for the length that its range states, to the end of its last frame: the times of
    // the frames count whole seconds, in which the last second of sound would be lost.
    const ClipCamera camera{{.video = {.frames = 50, .keyInterval = 10}, .sound = soundOf(row, source)}};
    const TempDir dir;
};

TEST_P(RecordedSoundPlays, ToFfmpegAndGStreamerWithTheClockOfItsPayloadFormat)
{
    const std::string url = camera.recordingUrl();
    const RawMessage described = RawRtspClient(camera.port()).ask("DESCRIBE", url);
    ASSERT_EQ(described.status, 200);
    EXPECT_THAT(described.text, HasSubstr("\r\na=rtpmap:" + row.rtpmap + "\r\n"));

    // RFC 3550 5.1: each packet has the time of its first sample. MPEG audio (RFC 2250 3.5) goes in whole frames,
    // each packet behind four bytes of zeros while none is cut.
    const Bytes sound = joined([&] {
        std::vector<Bytes> bodies;
        for (const auto& [ms, body] : soundOf(row, source).frames)
            bodies.push_back(body);
        return bodies;
    }());
    std::vector<std::pair<uint32_t, size_t>> packets; // time stamp and samples
    // A viewer that has stopped reading would hold up the others, so it goes before they come.
    auto client = std::make_unique<RawRtspClient>(camera.port());
    client->play(url, "RTP/AVP/TCP", {0, 1});
    size_t bytes = 0;
    while (bytes < sound.size()) {
        const auto packet = client->nextPacket();
        ASSERT_TRUE(packet);
        if (packet->channel != 2)
            continue;
        const auto rtp = MediaBase::parseBareRtpPacket(packet->data);
        ASSERT_TRUE(rtp);
        ByteView payload = rtp->payload;
        if (row.clockRate == 90000) {
            ASSERT_GT(payload.size(), 4U);
            ASSERT_TRUE(std::ranges::all_of(payload.first(4), [](uint8_t byte) { return byte == 0; }));
            payload = payload.subspan(4);
        }
        bytes += payload.size();
        size_t samples = row.extension == "amr" ? 0 : payload.size() * 240 / bytesOf(row, 240);
        if (row.extension == "amr") {
            // RFC 4867 4.4: a request of a mode, and a table with an entry for each frame of 160 samples.
            ASSERT_GT(payload.size(), 2U);
            for (size_t entry = 1; entry < payload.size() && (entry == 1 || (payload[entry - 1] & 0x80) != 0); ++entry)
                samples += 160;
        }
        if (row.clockRate == 90000) {
            samples = 0;
            for (ByteView frames = payload; !frames.empty();) {
                const auto header = MediaBase::parseMpegAudioHeader(frames);
                ASSERT_TRUE(header && header->frameSize <= frames.size()) << "whole frames";
                samples += header->samples;
                frames = frames.subspan(header->frameSize);
            }
        }
        packets.emplace_back(rtp->timestamp, samples);
    }
    client.reset();
    ASSERT_GT(packets.size(), 10U);
    for (size_t i = 1; i < packets.size(); ++i) {
        const double step = static_cast<double>(packets[i - 1].second) * row.clockRate / row.sampleRate;
        // Our frames begin on whole milliseconds.
        EXPECT_NEAR(static_cast<uint32_t>(packets[i].first - packets[i - 1].first), step, row.clockRate / 1000.0)
            << "packet " << i;
    }

    const std::string recorded = dir.file("ffmpeg.mka");
    // Kept decoded, packet for packet, where Matroska has no code for the sound.
    const std::string codec = keptDecoded(row) ? "pcm_s16le" : "copy";
    const ProcessResult ffmpeg =
        run(kFfmpeg + "-rtsp_transport tcp -i '" + url + "' -map 0:a -c " + codec + " " + recorded);
    ASSERT_EQ(ffmpeg.exitCode, 0) << ffmpeg.err;
    EXPECT_EQ(ffmpeg.err, "");
    EXPECT_NEAR(secondsOf(recorded), seconds, 0.04);
    const auto times = probedPairs(recorded, "-select_streams a -show_entries packet=pts_time,duration_time");
    ASSERT_FALSE(times.empty());
    // ffmpeg takes the clock of MPEG audio for its sampling rate until the first frame has told it better, so it gives
    // the second frame a time of its own.
    for (size_t i = 2; i < times.size(); ++i)
        ASSERT_NEAR(times[i].first, times[i - 1].first + times[i - 1].second, 0.002) << "packet " << i;
    EXPECT_NEAR(times.back().first + times.back().second - times.front().first, seconds, 0.04);

    const Bytes kitSound = soundKeptByTheKit(url, dir.file("kit.zav"));
    EXPECT_TRUE(kitSound == sound) << "the kit's client: " << kitSound.size() << " bytes of " << sound.size();

    // GStreamer here has no decoder of G.723.1, so that is judged by the frames that it takes out of the packets.
    const bool decodes = row.extension != "g723_1";
    const std::string decoded = dir.file("gstreamer.raw");
    const ProcessResult gstreamer = runGStreamer(
        "gst-launch-1.0 -q rtspsrc name=s protocols=tcp location='" + url + "' s. ! rtph264depay ! fakesink s. ! " +
        row.depayloader +
        (decodes ? " ! decodebin ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=48000"
                 : "") +
        " ! filesink location=" + decoded);
    EXPECT_EQ(gstreamer.exitCode, 0) << gstreamer.err;
    EXPECT_EQ(errorsOf(gstreamer), "");
    if (decodes)
        EXPECT_NEAR(static_cast<double>(readFile(decoded).size()) / 2 / 48000, seconds, 0.04);
    else
        EXPECT_TRUE(readFile(decoded) == sound)
            << "GStreamer: " << readFile(decoded).size() << " bytes of " << sound.size();
}

INSTANTIATE_TEST_SUITE_P(
    , RecordedSoundPlays,
    testing::Values(RecordedSound{"Mp2", "-f lavfi -i sine=f=440:r=16000:d=2 -c:a mp2 -b:a 64k", "mp2", 31, 16000, 1,
                                  "14 MPA/90000", "rtpmpadepay", 90000},
                    RecordedSound{"Mp3Stereo",
                                  "-f lavfi -i sine=f=440:r=44100:d=2 -ac 2 -c:a libmp3lame -b:a 128k -write_xing 0",
                                  "mp3", 33, 44100, 2, "14 MPA/90000", "rtpmpadepay", 90000},
                    RecordedSound{"PcmStereo", "-f lavfi -i sine=f=440:r=16000:d=2 -ac 2", "s16le", 16, 16000, 2,
                                  "97 L16/16000/2", "rtpL16depay", 16000},
                    RecordedSound{"Alaw", "-f lavfi -i sine=f=440:r=8000:d=2 -c:a pcm_alaw", "alaw", 14, 8000, 1,
                                  "8 PCMA/8000", "rtppcmadepay", 8000, 8, 200},
                    RecordedSound{"G726At40", "-f lavfi -i sine=f=440:r=8000:d=2 -c:a g726le -b:a 40k", "g726le", 27,
                                  8000, 1, "97 G726-40/8000", "rtpg726depay", 8000, 5, 300},
                    RecordedSound{"Amr",
                                  "audiotestsrc freq=440 num-buffers=100 samplesperbuffer=160 ! "
                                  "audio/x-raw,rate=8000,channels=1 ! amrnbenc ! avmux_amr",
                                  "amr", 15, 8000, 1, "97 AMR/8000", "rtpamrdepay", 8000, 0, 200},
                    RecordedSound{"G7231", "-f lavfi -i sine=f=440:r=8000:d=2 -c:a g723_1 -b:a 6300", "g723_1", 25,
                                  8000, 1, "4 G723/8000", "rtpg723depay", 8000, 0, 120}),
    [](const auto& info) { return info.param.name; });

/// A source of ordinary muxers' sound, which the kit's converter keeps in a recording of its own.
struct ConvertedSound {
    std::string name;
    std::string encoder; ///< ffmpeg's arguments for the sound, from its rate on.
    int seconds = 2;     ///< Past the first sender reports for the server, which sends them every five seconds.
};

/// How far apart the packets of pictures and sound that a player got stand from their places in the source, at the
/// most: 0 for a player that keeps them in step, and each stream step-free, all along. The packets are matched to the
/// source's from the end, since a player may leave out some at the start.
double spreadFromTheSource(const std::string& source, const std::string& played)
{
    const auto times = [](const std::string& file, const std::string& stream) {
        auto times = probedNumbers(file, "-select_streams " + stream + " -show_entries packet=pts_time");
        std::ranges::sort(times);
        return times;
    };
    std::vector<double> offsets;
    for (const std::string stream : {"v", "a"}) {
        const std::vector<double> sourced = times(source, stream);
        const std::vector<double> got = times(played, stream);
        for (size_t i = 1; i <= std::min(sourced.size(), got.size()); ++i)
            offsets.push_back(got[got.size() - i] - sourced[sourced.size() - i]);
    }
    if (offsets.empty())
        return std::numeric_limits<double>::infinity();
    return std::ranges::max(offsets) - std::ranges::min(offsets);
}

class ConvertedRecordingPlays : public testing::TestWithParam<ConvertedSound> {
protected:
    const std::string seconds = std::to_string(GetParam().seconds);
    const std::string source =
        fixture("-f lavfi -i testsrc=size=320x240:rate=25:d=" + seconds + " -f lavfi -i sine=f=440:d=" + seconds +
                    ":r=" + GetParam().encoder + " -c:v libx264 -g 10 -bf 0 -pix_fmt yuv420p -f mpegts",
                "ts");
    const ClipCamera camera;
    const TempDir dir;
};

TEST_P(ConvertedRecordingPlays, ToFfmpegAndGStreamerWithAllOfItsPicturesAndSoundInStep)
{
    const ProcessResult converted =
        run(buildPath("bin/zv-convert") + " --to zav " + source + " " + camera.recordingFile("b.zav"));
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const std::string url = camera.url() + "/b.zav";
    const auto pictures = pictureMd5s(source);
    const double sound = secondsOf(source);

    // The sound of a muxer lags its pictures in the file, and comes in frames of several of its own: the packets of
    // each stream are timed by its RTP, and placed beside the other's by the sender reports.
    const std::string out = dir.file("ffmpeg");
    const ProcessResult ffmpeg = run(kFfmpeg + "-rtsp_transport tcp -i '" + url + "' -map 0:v -c copy " + out +
                                     ".h264 -map 0:a -c copy " + out + ".mka -map 0 -c copy " + out + ".mkv");
    ASSERT_EQ(ffmpeg.exitCode, 0) << ffmpeg.err;
    EXPECT_EQ(ffmpeg.err, "");
    EXPECT_EQ(pictureMd5s(out + ".h264"), pictures);
    EXPECT_NEAR(secondsOf(out + ".mka"), sound, 0.04);
    EXPECT_LE(spreadFromTheSource(source, out + ".mkv"), 0.04);

    // Without smoothing the times of arrival, GStreamer's are those of the RTP and the reports too.
    const std::string decoded = dir.file("gstreamer");
    const ProcessResult gstreamer =
        runGStreamer("gst-launch-1.0 -q rtspsrc name=s protocols=tcp buffer-mode=none location='" + url +
                     "' s. ! rtph264depay ! h264parse ! mux. s. ! rtpmpadepay ! mpegaudioparse ! tee name=a ! queue ! "
                     "mux. a. ! queue ! decodebin ! audioconvert ! audioresample ! "
                     "audio/x-raw,format=S16LE,channels=1,rate=48000 ! filesink location=" +
                     decoded + ".raw matroskamux name=mux ! filesink location=" + decoded + ".mkv");
    EXPECT_EQ(gstreamer.exitCode, 0) << gstreamer.err;
    EXPECT_EQ(errorsOf(gstreamer), "");
    EXPECT_EQ(pictureMd5s(decoded + ".mkv"), pictures);
    const double decodedSound = secondsOf(decoded + ".raw", "-f s16le -ar 48000 -ac 1");
    EXPECT_NEAR(decodedSound, sound, 0.04);
    EXPECT_LE(spreadFromTheSource(source, decoded + ".mkv"), 0.04);

    // The range ends with the media, where the last frame of sound holds fewer of its own frames than those before.
    const RawMessage described = RawRtspClient(camera.port()).ask("DESCRIBE", url);
    const std::string rangeEnd = firstGroup(described.text, R"(\r\na=range:npt=0-([0-9.]+)\r\n)");
    ASSERT_FALSE(rangeEnd.empty()) << described.text;
    EXPECT_NEAR(std::stod(rangeEnd), std::max(static_cast<double>(pictures.size()) / 25, decodedSound), 0.04);
}

INSTANTIATE_TEST_SUITE_P(, ConvertedRecordingPlays,
                         testing::Values(ConvertedSound{"Mp2", "16000 -c:a mp2 -b:a 64k"},
                                         ConvertedSound{"Mp3Stereo", "44100 -ac 2 -c:a libmp3lame -b:a 128k"},
                                         ConvertedSound{"Mp2ThroughItsReports", "16000 -c:a mp2 -b:a 64k", 16}),
                         [](const auto& info) { return info.param.name; });

TEST(Camera, PlaysToTheKitsClientOnEveryTransportAndStopsCleanly)
{
    const std::string video = videoFixture({.keyInterval = 10});
    RunningCamera camera("--video " + video + " --audio " + toneFixture("alaw") + " --user ann --password secret");
    const TempDir dir;
    std::map<std::string, Process> viewers;
    for (const std::string code : {"0", "1", "3", "4"}) {
        viewers.try_emplace(dir.file(code), buildPath("bin/zv-rtsp") + " '" + camera.url("ann:secret@") +
                                                "' --seconds 4 --transport " + code + " --out " + dir.file(code));
    }
    const auto pictures = pictureMd5s(video);
    for (auto& [file, viewer] : viewers) {
        SCOPED_TRACE(file);
        ASSERT_EQ(viewer.wait().exitCode, 0) << viewer.err();
        const Bytes frames = readFile(file);
        Bytes stream;
        size_t soundBytes = 0;
        for (ByteView rest = frames; const auto frame = MediaBase::parseZVAVFrame(rest);) {
            if (frame->header.isVideo())
                append(stream, frame->body);
            else
                soundBytes += frame->body.size();
            rest = rest.subspan(frame->header.totalLength);
        }
        expectPicturesOf(pictures, pictureMd5s(stream, VideoCodec::H264));
        EXPECT_GT(soundBytes, 8000U);
    }
    RawRtspClient lingering(camera.port);
    lingering.play(camera.url() + "&authbasic=YW5uOnNlY3JldA==");
    EXPECT_EQ(camera.stop(), 0);
    EXPECT_EQ(camera.err(), "") << "it logs without --verbose";
}

TEST(Camera, FfprobeFindsThePicturesAndTheSoundOfEveryTransportStreamThatItJoins)
{
    // Each probe stops once every stream that it knows has its parameters, so it must learn of the pictures before
    // the sound has given it its own: at 48 kHz a few of the sound's packets are enough, well within a key interval.
    RunningCamera camera("--video " + videoFixture({.frames = 250, .keyInterval = 10}) + " --audio " +
                         toneFixture("adts", 48000, 10));
    const std::string url = camera.url() + "&proto=TsOverRtp";
    const auto probe = [&](const std::string& transport) {
        return run("ffprobe -v error -rtsp_transport " + transport + " -show_entries stream=codec_type -of csv=p=0 '" +
                   url + "'");
    };
    const auto probeTenTimes = [&] {
        for (int round = 0; round < 10; ++round) {
            const std::string transport = round % 2 == 0 ? "tcp" : "udp";
            const ProcessResult probed = probe(transport);
            EXPECT_EQ(probed.exitCode, 0) << probed.err;
            // ffmpeg tries the next pair of ports where the one that it picked is taken, as other tests take them.
            const std::regex portTaken(R"(\[udp @ 0x[0-9a-f]+\] bind failed: Address already in use\n)");
            EXPECT_EQ(std::regex_replace(probed.err, portTaken, ""), "") << transport << " round " << round;
            EXPECT_THAT(probed.out, testing::AllOf(HasSubstr("video"), HasSubstr("audio")))
                << transport << " round " << round;
        }
    };
    {
        SCOPED_TRACE("each the stream's only viewer");
        probeTenTimes();
    }
    SCOPED_TRACE("each joining a running stream");
    Process viewer("ffmpeg -nostdin -v info -rtsp_transport tcp -i '" + url + "' -t 60 -f null -");
    ASSERT_TRUE(viewer.waitForOutput("Output #0"));
    probeTenTimes();
    viewer.signal();
}

TEST(Camera, SaysThatItsPortIsTaken)
{
    RunningCamera first("--video " + videoFixture());
    const std::string port = std::to_string(first.port);
    const ProcessResult second = run(buildPath("bin/zv-camera") + " --port " + port + " --video " + videoFixture());
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, "zv-camera: cannot listen on port " + port + ": " + std::strerror(EADDRINUSE) + "\n");
}

TEST(Camera, GStreamerEndsItsSessionsWithoutAnError)
{
    RunningCamera camera("--video " + videoFixture({.keyInterval = 10}) + " --audio " + toneFixture("alaw"));
    for (const std::string transport : {"tcp", "udp"}) {
        SCOPED_TRACE(transport);
        // At the end of the stream it pauses, waits for the answer, then tears down.
        const ProcessResult viewer =
            run(buildPath("tests/gst-rtsp-viewer") + " 'rtspsrc name=src protocols=" + transport + " location=\"" +
                camera.url() + "\" ! rtph264depay ! identity eos-after=30 ! fakesink'");
        EXPECT_EQ(viewer.exitCode, 0);
        EXPECT_THAT(viewer.out, HasSubstr("Got EOS"));
        EXPECT_THAT(viewer.out, HasSubstr("Paused"));
        EXPECT_THAT(viewer.out + viewer.err, testing::Not(testing::AnyOf(HasSubstr("ERROR"), HasSubstr("WARNING"))));
    }
}

/// Two that follow each other, the first even, as RTP and RTCP take them. Answers the first.
uint16_t openPortPair(NetFramework::CSockDgram& rtp, NetFramework::CSockDgram& rtcp)
{
    for (;;) {
        NetFramework::CSockAddrIPv4 address("127.0.0.1", 0);
        rtp.Open(&address);
        rtp.GetLocalAddr(address);
        const uint16_t port = address.GetPort();
        address.SetPort(port + 1);
        if (port % 2 == 0 && rtcp.Open(&address) == 0)
            return port;
    }
}

TEST(Camera, AUdpViewerThatSaysByeAndClosesItsPortsKeepsItsSessionUntilTeardown)
{
    RunningCamera camera("--video " + videoFixture({.keyInterval = 10}));
    NetFramework::CSockDgram rtp;
    NetFramework::CSockDgram rtcp;
    const uint16_t first = openPortPair(rtp, rtcp);
    RawRtspClient client(camera.port);
    client.ask("DESCRIBE", camera.url());
    const std::string transport = client
                                      .ask("SETUP", camera.url() + "/trackID=0",
                                           "Transport: RTP/AVP;unicast;client_port=" + std::to_string(first) + "-" +
                                               std::to_string(first + 1) + "\r\n")
                                      .header("Transport");
    const int serverRtcp = std::stoi(transport.substr(transport.find('-', transport.find("server_port=")) + 1));
    ASSERT_EQ(client.ask("PLAY", camera.url()).status, 200);
    std::array<uint8_t, 2048> datagram{};
    ASSERT_TRUE(eventually([&] { return rtp.Recv(datagram) > 0; }));

    // What the server sends next to the closed RTP port comes back refused, and so do its reports after the BYE.
    rtp.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Bytes bye = fromHex("80c90001 00000001 81cb0001 00000001");
    NetFramework::CSockAddrIPv4 server("127.0.0.1", static_cast<uint16_t>(serverRtcp));
    ASSERT_EQ(rtcp.Send(bye, &server), static_cast<int>(bye.size()));
    rtcp.Close();
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // RFC 2326: the session lives until its TEARDOWN or its time-out.
    EXPECT_EQ(client.ask("PAUSE", camera.url()).status, 200);
    EXPECT_EQ(client.ask("TEARDOWN", camera.url()).status, 200);
}

/// The fields of a line of tshark's, and in each the values of every packet in the frame.
std::vector<std::vector<std::string>> tsharkFields(const std::string& line)
{
    std::vector<std::vector<std::string>> fields;
    std::istringstream cells(line + ",");
    for (std::string cell; std::getline(cells, cell, ',');) {
        std::vector<std::string>& values = fields.emplace_back();
        std::istringstream parts(cell);
        for (std::string value; std::getline(parts, value, ';');)
            values.push_back(value);
    }
    return fields;
}

/// What a PLAY's RTP-Info says of each track, by its id.
std::map<int, std::pair<uint16_t, uint32_t>> rtpInfoByTrack(const std::string& rtpInfo)
{
    std::map<int, std::pair<uint16_t, uint32_t>> tracks;
    std::istringstream entries(rtpInfo);
    for (std::string entry; std::getline(entries, entry, ',');) {
        const auto number = [&](const std::string& name) {
            return std::stoul(entry.substr(entry.find(name) + name.size()));
        };
        tracks[static_cast<int>(number("trackID="))] = {static_cast<uint16_t>(number("seq=")),
                                                        static_cast<uint32_t>(number("rtptime="))};
    }
    return tracks;
}

TEST(Camera, TsharkFindsTheRtpInfoSsrcAndSenderReportsAsTheRtpSays)
{
    RunningCamera camera("--video " + videoFixture({.frames = 250, .keyInterval = 10}) + " --audio " +
                         toneFixture("adts", 16000));
    // The viewer that starts the stream and one that joins it over UDP, each with a port pair for each track, and
    // one that joins it over TCP.
    struct UdpViewer {
        std::array<NetFramework::CSockDgram, 4> sockets;
        std::array<uint16_t, 2> ports{};
    };
    std::array<UdpViewer, 2> udp;
    std::string filter = "tcp port " + std::to_string(camera.port);
    std::string decodeAs = " -d tcp.port==" + std::to_string(camera.port) + ",rtsp";
    for (UdpViewer& viewer : udp) {
        for (int track = 0; track < 2; ++track) {
            const uint16_t port = viewer.ports[track] =
                openPortPair(viewer.sockets[2 * track], viewer.sockets[2 * track + 1]);
            filter += " or udp dst port " + std::to_string(port) + " or udp dst port " + std::to_string(port + 1);
            decodeAs +=
                " -d udp.port==" + std::to_string(port) + ",rtp -d udp.port==" + std::to_string(port + 1) + ",rtcp";
        }
    }
    Process tshark("tshark -i lo -f '" + filter + "' -a duration:11" + decodeAs +
                   " -T fields -E separator=, -E 'aggregator=;' -e frame.time_epoch -e udp.dstport -e tcp.srcport"
                   " -e rtp.ssrc -e rtp.seq -e rtp.timestamp -e rtp.payload -e rtcp.senderssrc"
                   " -e rtcp.timestamp.ntp.msw -e rtcp.timestamp.ntp.lsw -e rtcp.timestamp.rtp"
                   " -e rtcp.sender.packetcount -e rtcp.sender.octetcount");
    ASSERT_TRUE(tshark.waitForOutput("Capturing on"));

    // Viewer 0 and 1 over UDP, 2 over TCP.
    std::array<std::map<int, std::pair<uint16_t, uint32_t>>, 3> rtpInfos;
    std::map<uint32_t, int> tracksBySsrc;
    std::vector<std::unique_ptr<RawRtspClient>> clients;
    const auto watch = [&](const std::function<std::string(int track)>& transport) {
        RawRtspClient& client = *clients.emplace_back(std::make_unique<RawRtspClient>(camera.port));
        client.ask("DESCRIBE", camera.url());
        for (int track = 0; track < 2; ++track) {
            const RawMessage setup = client.ask("SETUP", camera.url() + "/trackID=" + std::to_string(track),
                                                "Transport: " + transport(track) + "\r\n");
            ASSERT_EQ(setup.status, 200) << setup.text;
            const std::string header = setup.header("Transport");
            tracksBySsrc[std::stoul(header.substr(header.find("ssrc=") + 5), nullptr, 16)] = track;
        }
        const RawMessage play = client.ask("PLAY", camera.url());
        ASSERT_EQ(play.status, 200) << play.text;
        rtpInfos[clients.size() - 1] = rtpInfoByTrack(play.header("RTP-Info"));
    };
    for (const UdpViewer& viewer : udp) {
        watch([&](int track) {
            const uint16_t port = viewer.ports[track];
            return "RTP/AVP;unicast;client_port=" + std::to_string(port) + "-" + std::to_string(port + 1);
        });
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    watch([](int track) {
        return "RTP/AVP/TCP;unicast;interleaved=" + std::to_string(2 * track) + "-" + std::to_string(2 * track + 1);
    });
    ASSERT_EQ(tracksBySsrc.size(), 2U) << "viewers of one stream share its sources";
    // What the TCP viewer does not read would hold its stream up.
    std::atomic<bool> captureOver = false;
    std::thread reader([&] {
        try {
            while (!captureOver && clients.back()->nextPacket()) {
            }
        } catch (...) {
        }
    });
    const ProcessResult captured = tshark.wait();
    captureOver = true;
    reader.join();
    ASSERT_EQ(captured.exitCode, 0) << captured.err;

    struct Packet {
        double arrival;
        uint32_t timestamp;
        uint16_t sequence;
        size_t octets;
    };
    struct Report {
        double instant;
        uint32_t rtpTime;
        size_t packets;
        size_t octets;
        size_t packetsBefore; ///< Those of its track that came before it.
    };
    // By viewer and track.
    std::array<std::array<std::vector<Packet>, 2>, 3> packets;
    std::array<std::array<std::vector<Report>, 2>, 3> reports;
    std::istringstream lines(captured.out);
    for (std::string line; std::getline(lines, line);) {
        const auto field = tsharkFields(line);
        ASSERT_EQ(field.size(), 13U) << line;
        int viewer = 2;
        for (int udpViewer = 0; udpViewer < 2 && !field[1].empty(); ++udpViewer) {
            const int port = std::stoi(field[1][0]);
            if (port >= udp[udpViewer].ports[0] && port <= udp[udpViewer].ports[0] + 1)
                viewer = udpViewer;
            if (port >= udp[udpViewer].ports[1] && port <= udp[udpViewer].ports[1] + 1)
                viewer = udpViewer;
        }
        const double arrival = std::stod(field[0][0]);
        ASSERT_EQ(field[3].size(), field[4].size()) << line;
        ASSERT_EQ(field[3].size(), field[6].size()) << line;
        for (size_t i = 0; i < field[3].size(); ++i) {
            const auto track = tracksBySsrc.find(std::stoul(field[3][i], nullptr, 16));
            ASSERT_NE(track, tracksBySsrc.end()) << "the SSRC that SETUP gave: " << line;
            packets[viewer][track->second].push_back({arrival, static_cast<uint32_t>(std::stoul(field[5][i])),
                                                      static_cast<uint16_t>(std::stoul(field[4][i])),
                                                      field[6][i].size() / 2});
        }
        ASSERT_EQ(field[8].size(), field[11].size()) << line;
        for (size_t i = 0; i < field[11].size(); ++i) {
            const auto track = tracksBySsrc.find(std::stoul(field[7][i], nullptr, 16));
            ASSERT_NE(track, tracksBySsrc.end()) << line;
            const double instant = std::stod(field[8][i]) - 2208988800.0 + std::stod(field[9][i]) / 4294967296.0;
            reports[viewer][track->second].push_back({instant, static_cast<uint32_t>(std::stoul(field[10][i])),
                                                      std::stoul(field[11][i]), std::stoul(field[12][i]),
                                                      packets[viewer][track->second].size()});
        }
    }

    for (int viewer = 0; viewer < 3; ++viewer) {
        for (int track = 0; track < 2; ++track) {
            SCOPED_TRACE("viewer " + std::to_string(viewer) + ", track " + std::to_string(track));
            const std::vector<Packet>& got = packets[viewer][track];
            ASSERT_GT(got.size(), 50U);
            const auto [sequence, rtpTime] = rtpInfos[viewer].at(track);
            EXPECT_EQ(got.front().sequence, sequence) << "RFC 2326 12.33: the first packet sent";
            EXPECT_EQ(got.front().timestamp, rtpTime);
            EXPECT_NE(rtpTime, sequence) << "the time stamps begin apart from the sequence numbers";
            ASSERT_TRUE(
                std::ranges::any_of(reports[viewer][track], [](const Report& report) { return report.packets > 0; }));
            const uint32_t clockRate = track == 0 ? 90000 : 16000;
            for (const Report& report : reports[viewer][track]) {
                // RFC 3550 6.4.1: what was sent to this viewer.
                ASSERT_LE(report.packets, got.size());
                size_t octets = 0;
                for (size_t i = 0; i < report.packets; ++i)
                    octets += got[i].octets;
                EXPECT_EQ(report.octets, octets);
                // The packets of a start that waited for its first key picture go at once, and with them the start's
                // report, which may be passed on the way; they do not come at their pace either.
                if (report.packetsBefore == 0 || report.instant < got.front().arrival + 1)
                    continue;
                EXPECT_NEAR(static_cast<double>(report.packets), static_cast<double>(report.packetsBefore), 3)
                    << "a frame may be on its way";
                // The last packet's arrival stands for the instant of its time stamp: on a busy machine it comes
                // some milliseconds late, and a clock of the wrong rate or origin is off by far more.
                const Packet& last = got[report.packetsBefore - 1];
                const auto expected =
                    static_cast<uint32_t>(last.timestamp + (report.instant - last.arrival) * clockRate);
                EXPECT_LT(std::abs(static_cast<int32_t>(report.rtpTime - expected)),
                          static_cast<int32_t>(clockRate / 40))
                    << "25 ms";
            }
        }
    }
}

TEST(Camera, TsharkFindsEveryTracksSenderReportsOfARecordingAtOneInstantOfItsMedia)
{
    // A muxer's sound, which lags its pictures in the converted recording and comes in frames of several of its own.
    const std::string source = fixture("-f lavfi -i testsrc=size=320x240:rate=25:d=16 -f lavfi -i "
                                       "sine=f=440:d=16:r=16000 -c:a mp2 -b:a 64k -c:v libx264 -g 10 -bf 0 "
                                       "-pix_fmt yuv420p -f mpegts",
                                       "ts");
    const ClipCamera camera;
    const ProcessResult converted =
        run(buildPath("bin/zv-convert") + " --to zav " + source + " " + camera.recordingFile("b.zav"));
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const std::string url = camera.url() + "/b.zav";

    std::array<NetFramework::CSockDgram, 4> sockets;
    std::array<uint16_t, 2> ports{};
    std::string filter;
    std::string decodeAs;
    for (int track = 0; track < 2; ++track) {
        const uint16_t port = ports[track] = openPortPair(sockets[2 * track], sockets[2 * track + 1]);
        filter += std::string(track == 0 ? "" : " or ") + "udp dst port " + std::to_string(port) + " or udp dst port " +
                  std::to_string(port + 1);
        decodeAs += " -d udp.port==" + std::to_string(port + 1) + ",rtcp";
    }
    Process tshark("tshark -i lo -f '" + filter + "' -a duration:19" + decodeAs +
                   " -Y rtcp.pt==200 -T fields -E separator=, -e udp.dstport -e rtcp.timestamp.ntp.msw"
                   " -e rtcp.timestamp.ntp.lsw -e rtcp.timestamp.rtp");
    ASSERT_TRUE(tshark.waitForOutput("Capturing on"));
    RawRtspClient client(camera.port());
    ASSERT_EQ(client.ask("DESCRIBE", url).status, 200);
    for (int track = 0; track < 2; ++track) {
        const std::string pair = std::to_string(ports[track]) + "-" + std::to_string(ports[track] + 1);
        ASSERT_EQ(client
                      .ask("SETUP", url + "/trackID=" + std::to_string(track),
                           "Transport: RTP/AVP;unicast;client_port=" + pair + "\r\n")
                      .status,
                  200);
    }
    const RawMessage play = client.ask("PLAY", url);
    ASSERT_EQ(play.status, 200) << play.text;
    const auto rtpInfo = rtpInfoByTrack(play.header("RTP-Info"));
    const ProcessResult captured = tshark.wait();
    ASSERT_EQ(captured.exitCode, 0) << captured.err;

    // The first packet of each track, which RTP-Info names, has the time of its first frame in the source.
    std::array<double, 2> firstSeconds{};
    for (int track = 0; track < 2; ++track) {
        const auto times = probedNumbers(source, std::string("-select_streams ") + (track == 0 ? "v" : "a") +
                                                     " -show_entries packet=pts_time");
        ASSERT_FALSE(times.empty());
        firstSeconds[track] = std::ranges::min(times);
    }
    // RFC 3550 6.4.1: a report's RTP time is that of its NTP instant. The reports of both tracks go together, and
    // what lies between their instant and the media time that each gives is one span, to within a frame. The span
    // may move from one pair to the next where a busy machine sends the media late.
    struct Span {
        double instant;
        double seconds;
    };
    std::array<std::vector<Span>, 2> spans;
    std::istringstream lines(captured.out);
    for (std::string line; std::getline(lines, line);) {
        const auto field = tsharkFields(line);
        ASSERT_EQ(field.size(), 4U) << line;
        const int track = std::stoi(field[0][0]) == ports[0] + 1 ? 0 : 1;
        const double instant = std::stod(field[1][0]) + std::stod(field[2][0]) / 4294967296.0;
        const auto ticks =
            static_cast<int32_t>(static_cast<uint32_t>(std::stoul(field[3][0])) - rtpInfo.at(track).second);
        spans[track].push_back({instant, instant - (firstSeconds[track] + ticks / 90000.0)});
    }
    EXPECT_GE(std::min(spans[0].size(), spans[1].size()), 3U) << captured.out;
    size_t pairs = 0;
    for (const Span& sound : spans[1]) {
        const auto picture = std::ranges::min_element(
            spans[0], {}, [&](const Span& each) { return std::abs(each.instant - sound.instant); });
        if (picture == spans[0].end() || std::abs(picture->instant - sound.instant) > 0.1)
            continue;
        ++pairs;
        EXPECT_NEAR(sound.seconds, picture->seconds, 0.04)
            << std::fixed << std::setprecision(3) << "the reports at " << sound.instant << " s:\n"
            << captured.out;
    }
    EXPECT_EQ(pairs, spans[1].size()) << "every report of the sound goes with one of the pictures:\n" << captured.out;
}

/// A recording's sound of a codec that has no payload type of its own in RFC 3551, so that its packets must not go
/// under one that names another codec.
struct DynamicSound {
    std::string name;
    uint8_t codec;
    std::string encoder; ///< ffmpeg's arguments for 2 s of it.
    size_t frameBytes;
    int frameMs;
};

class DynamicSoundPlays : public testing::TestWithParam<DynamicSound> {
protected:
    static ClipSound soundOf(const DynamicSound& row, const Bytes& bytes)
    {
        ClipSound sound{.codec = row.codec};
        for (size_t at = 0; at < bytes.size(); at += row.frameBytes)
            sound.frames.emplace_back(
                static_cast<int>(at / row.frameBytes) * row.frameMs,
                copyOf(ByteView(bytes).subspan(at).first(std::min(row.frameBytes, bytes.size() - at))));
        return sound;
    }

    /// The samples of a WAV file: behind its data chunk's name and length.
    static Bytes samplesOf(const Bytes& wav)
    {
        const size_t data = asText(wav).find("data");
        return data == std::string_view::npos ? Bytes() : copyOf(ByteView(wav).subspan(data + 8));
    }

    const DynamicSound& row = GetParam();
    const Bytes sound =
        samplesOf(readFile(fixture("-f lavfi -i sine=f=440:r=8000:d=2 " + row.encoder + " -f wav", "wav")));
    const ClipCamera camera{{.video = {.frames = 50, .keyInterval = 10}, .sound = soundOf(row, sound)}};
    const std::string url = camera.recordingUrl();
    const TempDir dir;
};

TEST_P(DynamicSoundPlays, OnADynamicPayloadTypeThatTsharkAndTheKitsClientRead)
{
    const RawMessage described = RawRtspClient(camera.port()).ask("DESCRIBE", url);
    ASSERT_EQ(described.status, 200);
    const std::string media = firstGroup(described.text, R"(\r\nm=audio 0 RTP/AVP (\d+)\r\n)");
    ASSERT_FALSE(media.empty()) << described.text;
    const int payloadType = std::stoi(media);
    EXPECT_GE(payloadType, 96) << "RFC 3551 6: the dynamic types";
    EXPECT_THAT(described.text,
                HasSubstr("\r\na=rtpmap:" + std::to_string(payloadType) + " " + row.name + "/8000\r\n"));

    // tshark names the packets of each type by the description that it saw in the session.
    const std::string port = std::to_string(camera.port());
    Process tshark("tshark -i lo -f 'tcp port " + port + "' -a duration:8 -d tcp.port==" + port +
                   ",rtsp -T fields -E 'aggregator=;' -Y rtp -e rtp.p_type -e _ws.col.Info");
    ASSERT_TRUE(tshark.waitForOutput("Capturing on"));
    const Bytes kitSound = soundKeptByTheKit(url, dir.file("kit.zav"));
    const ProcessResult captured = tshark.wait();
    ASSERT_EQ(captured.exitCode, 0) << captured.err;
    std::set<std::string> types;
    std::vector<std::string> misnamed;
    std::istringstream lines(captured.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        std::istringstream each(line.substr(0, tab));
        for (std::string type; std::getline(each, type, ';');)
            types.insert(type);
        // RFC 3551 6 gives type 5 to DVI4, and 0 to PCMU.
        const std::string info = tab == std::string::npos ? "" : line.substr(tab + 1);
        if (info.find("DVI4") != std::string::npos || info.find("PCMU") != std::string::npos)
            misnamed.push_back(info);
    }
    EXPECT_THAT(misnamed, testing::IsEmpty()) << misnamed.size() << " packets";
    // Where its dissector of the connection loses its place, tshark may miss some packets, but names no others.
    EXPECT_TRUE(types.contains(std::to_string(payloadType)));
    types.erase("96");
    types.erase(std::to_string(payloadType));
    EXPECT_THAT(types, testing::IsEmpty());

    EXPECT_TRUE(kitSound == sound) << "the kit's client: " << kitSound.size() << " bytes of " << sound.size();
}

INSTANTIATE_TEST_SUITE_P(, DynamicSoundPlays,
                         testing::Values(DynamicSound{"MS_ADPCM", 13, "-c:a adpcm_ms -block_size 256", 256, 62},
                                         DynamicSound{"PCM8_VWIS", 12, "-c:a pcm_u8", 320, 40}),
                         [](const auto& info) { return info.param.name; });

TEST(Camera, AnswersAViewerThatJoinsWhileItsKeyPictureIsFarOff)
{
    // One key picture in twenty seconds, which the viewer that joins must wait for.
    RunningCamera camera("--video " + videoFixture({.frames = 500, .keyInterval = 500}) + " --audio " +
                         toneFixture("adts", 16000));
    RawRtspClient first(camera.port);
    first.play(camera.url(), "RTP/AVP/TCP", {0, 1});
    ASSERT_TRUE(first.nextPacket());
    std::this_thread::sleep_for(std::chrono::seconds(1));

    RawRtspClient joining(camera.port);
    joining.ask("DESCRIBE", camera.url());
    for (const int track : {0, 1}) {
        const std::string channels = std::to_string(2 * track) + "-" + std::to_string(2 * track + 1);
        joining.ask("SETUP", camera.url() + "/trackID=" + std::to_string(track),
                    "Transport: RTP/AVP/TCP;unicast;interleaved=" + channels + "\r\n");
    }
    const auto asked = std::chrono::steady_clock::now();
    const RawMessage play = joining.ask("PLAY", camera.url());
    const auto waited = std::chrono::steady_clock::now() - asked;
    ASSERT_EQ(play.status, 200) << play.text;
    EXPECT_LT(waited, std::chrono::seconds(7)) << "not until the key picture, many seconds on";
    // And the viewer's pictures begin with that one; the sound that comes with it may reach the wire ahead of it.
    auto packet = joining.nextPacket();
    for (; packet && packet->channel != 0; packet = joining.nextPacket()) {
    }
    ASSERT_TRUE(packet);
    EXPECT_THAT(rtpH264NalType(packet->data), testing::AnyOf(5, 7, 8));
}

TEST(Camera, LetsFfmpegInOnlyWithThePassword)
{
    const RunningCamera camera("--video " + videoFixture({.keyInterval = 10}) + " --user ann --password secret");
    const auto watch = [&](const std::string& login) {
        return run(kFfmpeg + "-rtsp_transport tcp -i '" + camera.url(login, "127.0.0.2") + "' -frames:v 1 -f null -");
    };
    EXPECT_EQ(watch("ann:secret@").exitCode, 0);
    EXPECT_THAT(watch("ann:guess@").err, HasSubstr("401"));
}

TEST(Camera, TakesItsLimitAndItsUdpPortsFromTheConfiguration)
{
    const TempDir dir;
    // Below the ports that the system hands out, and those of the other tests.
    const std::string config = R"({"RTSP": {"MaxConnections": 1, "RTP": {"StartPort": 18001, "EndPort": 18009}}})";
    const RunningCamera camera("--video " + videoFixture() + " --config " + dir.write("config.json", asBytes(config)));
    RawRtspClient first(camera.port);
    first.ask("DESCRIBE", camera.url());
    EXPECT_THAT(first.ask("SETUP", camera.url() + "/trackID=0", "Transport: RTP/AVP;client_port=8-9\r\n").text,
                testing::ContainsRegex("server_port=1800[2468]-1800[3579];"));
    EXPECT_EQ(RawRtspClient(camera.port).ask("OPTIONS", camera.url()).status, 503);
}

} // namespace
