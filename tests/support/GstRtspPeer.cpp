#include "support/GstRtspPeer.h"

#include "support/Files.h"

#include <stdexcept>

namespace Zarvo::Test {

namespace {

std::string pipelineFor(const GstPeerOptions& options)
{
    const VideoOptions& video = options.video;
    std::string inputs = "-r " + std::to_string(video.frameRate) + " -i " + videoFixture(video);
    if (options.audio)
        inputs += " -f alaw -ar 8000 -i " + toneFixture("alaw", 8000, double(video.frames) / video.frameRate);

    const std::string codec = video.codec == VideoCodec::H265 ? "h265" : "h264";
    return "filesrc location=" + fixture(inputs + " -c copy", "mov") + " ! qtdemux name=file file.video_0 ! queue ! " +
           codec + "parse ! rtp" + codec + "pay name=pay0 pt=96 config-interval=-1" +
           (options.audio ? " file.audio_0 ! queue ! rtppcmapay name=pay1 pt=8" : "");
}

std::string commandFor(const GstPeerOptions& options)
{
    std::string command = buildPath("tests/gst-rtsp-peer") + " '" + pipelineFor(options) + "'";
    if (options.shared)
        command += " --shared";
    if (!options.auth.empty())
        command += " --auth " + options.auth + " --password '" + options.password + "'";
    if (!options.talkFile.empty()) {
        command += " --backchannel 'capsfilter name=depay_backchannel caps=\"application/x-rtp,media=audio,payload=8,"
                   "clock-rate=8000,encoding-name=PCMA\" ! rtppcmadepay ! "
                   "filesink async=false buffer-mode=unbuffered location=" +
                   options.talkFile + "'";
    }
    return command;
}

} // namespace

GstRtspPeer::GstRtspPeer(const GstPeerOptions& options) : m_process(commandFor(options))
{
    if (!m_process.waitForOutput("is the port"))
        throw std::runtime_error("GStreamer's RTSP server did not start: " + m_process.err());
    m_port = std::stoi(m_process.out());
}

std::string GstRtspPeer::url(const std::string& credentials) const
{
    return "rtsp://" + credentials + (credentials.empty() ? "" : "@") + "127.0.0.1:" + std::to_string(m_port) +
           "/stream";
}

} // namespace Zarvo::Test
