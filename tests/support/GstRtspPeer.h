#pragma once

#include "support/Media.h"
#include "support/Process.h"

namespace Zarvo::Test {

struct GstPeerOptions {
    VideoOptions video; ///< H.264 or H.265. The pictures are those of `videoFixture(video)`.
    std::string rate;   ///< Their rate as ffmpeg reads one, such as "30000/1001"; `video.frameRate` if empty.
    /// The pictures keep the times of the order shown, as an encoder gives them, rather than those of the order
    /// decoded: they are then those of `servedVideo`, made at `rate`.
    bool timedAsShown = false;
    bool audio = true;          ///< A second track with a tone as long as the pictures.
    std::string sound = "alaw"; ///< The tone's coding: "alaw", "adts" (AAC of 48 kHz) or "mp2" (of 48 kHz).
    std::string auth;           ///< "basic" or "digest", for the user "viewer".
    std::string password;
    std::string talkFile; ///< When given, an ONVIF back channel whose A-law samples are written there.
    bool shared = false;  ///< All clients watch one playing of the clip.
};

/// The pictures that the server sends.
std::string servedVideo(const GstPeerOptions& options);

/// GStreamer's RTSP server on loopback. Each client gets the clip from its start and in real time, may pause and seek,
/// and hears an RTCP BYE at its end. One thread at a time.
class GstRtspPeer {
public:
    explicit GstRtspPeer(const GstPeerOptions& options = {});

    /// `credentials` is empty or "user:password".
    std::string url(const std::string& credentials = "") const;

    /// Whether the server has carried out a "PLAY", "PAUSE" or "TEARDOWN", or does so in good time.
    [[nodiscard]] bool waitForRequest(std::string_view method) { return m_process.waitForOutput(method); }
    pid_t processId() const { return m_process.id(); }
    /// Ends the server, to learn what it has cost.
    ProcessResult stop() { return m_process.wait(std::chrono::milliseconds(0)); }

private:
    Process m_process;
    int m_port = 0;
};

} // namespace Zarvo::Test
