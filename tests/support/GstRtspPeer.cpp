/*
 * Turns the options into a command line for the server program, starts it as a child process and
 * learns its port from its output. The clip is a MOV file whose tracks a GStreamer pipeline
 * splits, parses and packs into RTP, pay0 for the pictures and pay1 for the sound. Both
 * servedVideo and the pipeline work from the same options, so a test can compare what it receives
 * with what was sent.
 */
#include "support/GstRtspPeer.h"

#include "support/Files.h"

#include <stdexcept>

namespace Zarvo::Test {

namespace {

std::string rateOf(const GstPeerOptions& options)
{
    return options.rate.empty() ? std::to_string(options.video.frameRate) : options.rate;
}

std::string pipelineFor(const GstPeerOptions& options)
{
    const VideoOptions& video = options.video;
    // Timed pictures come in a container and keep their own times. A bare stream has none, so "-r"
    // before "-i" has ffmpeg count them out at the given rate.
    std::string inputs =
        options.timedAsShown ? "-i " + servedVideo(options) : "-r " + rateOf(options) + " -i " + videoFixture(video);
    std::string payloader;
    if (options.audio && options.sound == "alaw") {
        // Raw A-law has no header, so its format and rate must stand before "-i". The tone lasts
        // as long as the pictures: 30 of them at 25 a second make 1.2 s, a fraction that the cast
        // to double keeps.
        inputs += " -f alaw -ar 8000 -i " + toneFixture("alaw", 8000, double(video.frames) / video.frameRate);
        // Packets of 40 ms, as a camera sends, rather than as many samples as a packet holds.
        payloader = "rtppcmapay name=pay1 pt=8 min-ptime=40000000 max-ptime=40000000";
    } else if (options.audio) {
        inputs += " -i " + toneFixture(options.sound, 48000, double(video.frames) / video.frameRate);
        // Every sound other than "alaw" and "adts" is treated as MPEG audio. Payload types 8 and
        // 14 are the fixed ones for A-law and MPEG audio, while 96 and 97 are from the dynamic
        // range.
        payloader = options.sound == "adts" ? "aacparse ! rtpmp4gpay name=pay1 pt=97"
                                            : "mpegaudioparse ! rtpmpapay name=pay1 pt=14";
    }

    const std::string codec = video.codec == VideoCodec::H265 ? "h265" : "h264";
    // The "-c copy" leaves the coded pictures and sound as they are. Each track has a queue, and
    // so a thread of its own, lest one hold up the other behind the demuxer. A config-interval of
    // -1 repeats the parameter sets with every IDR picture, so that a client can start decoding at
    // any of them.
    return "filesrc location=" + fixture(inputs + " -c copy", "mov") + " ! qtdemux name=file file.video_0 ! queue ! " +
           codec + "parse ! rtp" + codec + "pay name=pay0 pt=96 config-interval=-1" +
           (options.audio ? " file.audio_0 ! queue ! " + payloader : "");
}

std::string commandFor(const GstPeerOptions& options)
{
    std::string command = buildPath("tests/gst-rtsp-peer") + " '" + pipelineFor(options) + "'";
    if (options.shared)
        command += " --shared";
    // No "--user" is passed, so the login name is the server program's default.
    if (!options.auth.empty())
        command += " --auth " + options.auth + " --password '" + options.password + "'";
    if (!options.talkFile.empty()) {
        // The ONVIF server finds the entry of the back channel by the name depay_backchannel. With
        // async=false the sink does not hold up the start while no talk has come, and unbuffered
        // writing lets a test read samples while the server still runs.
        command += " --backchannel 'capsfilter name=depay_backchannel caps=\"application/x-rtp,media=audio,payload=8,"
                   "clock-rate=8000,encoding-name=PCMA\" ! rtppcmadepay ! "
                   "filesink async=false buffer-mode=unbuffered location=" +
                   options.talkFile + "'";
    }
    return command;
}

} // namespace

std::string servedVideo(const GstPeerOptions& options)
{
    if (!options.timedAsShown)
        return videoFixture(options.video);
    // The encoder's own container keeps each picture's time; a bare stream has none to keep.
    const VideoOptions& video = options.video;
    if (video.codec != VideoCodec::H264)
        throw std::invalid_argument("only H.264 is made timed as shown");
    // Scene cuts add no key pictures, so these come every keyInterval pictures. The clip's own
    // encoder arguments stand last, so a "-bf 2" among them overrides the "-bf 0" here.
    return fixture("-f lavfi -i testsrc2=s=" + std::to_string(video.width) + "x" + std::to_string(video.height) +
                       ":r=" + rateOf(options) + " -frames:v " + std::to_string(video.frames) +
                       " -threads 1 -pix_fmt yuv420p -c:v libx264 -preset veryfast -sc_threshold 0 -bf 0 -g " +
                       std::to_string(video.keyInterval) + " " + video.encoderArguments + " -f mov",
                   "mov");
}

GstRtspPeer::GstRtspPeer(const GstPeerOptions& options) : m_process(commandFor(options))
{
    if (!m_process.waitForOutput("is the port"))
        throw std::runtime_error("GStreamer's RTSP server did not start: " + m_process.err());
    // The first line is like "40123 is the port"; stoi stops at the space and gives 40123. It is
    // printed before any client can know the port, so no request line precedes it.
    m_port = std::stoi(m_process.out());
}

std::string GstRtspPeer::url(const std::string& credentials) const
{
    return "rtsp://" + credentials + (credentials.empty() ? "" : "@") + "127.0.0.1:" + std::to_string(m_port) +
           "/stream";
}

} // namespace Zarvo::Test
