#pragma once

#include "support/Files.h"
#include "support/Process.h"
#include "support/ZvavClip.h"

#include <stdexcept>

namespace Zarvo::Test {

/// zv-camera, by default on a free port.
class CameraProcess {
public:
    explicit CameraProcess(const std::string& arguments, int port = 0)
        : m_process(buildPath("bin/zv-camera") + " --port " + std::to_string(port) + " " + arguments)
    {
        if (!m_process.waitForOutput("/cam/"))
            throw std::runtime_error("zv-camera did not start: " + m_process.err());
        const std::string line = m_process.out();
        m_port = std::stoi(line.substr(line.find(':', line.find("rtsp://") + 5) + 1));
    }

    /// What a cloud takes as its stream. The kit chooses one transport for 127.0.0.1 and another for any other host.
    std::string url(const std::string& host = "127.0.0.1") const
    {
        return "rtsp://" + host + ":" + std::to_string(m_port);
    }

    std::string liveUrl(const std::string& host = "127.0.0.1", int channel = 1) const
    {
        return url(host) + "/cam/realmonitor?channel=" + std::to_string(channel) + "&subtype=0";
    }

    /// Until a session on the live stream has ended.
    [[nodiscard]] bool waitForViewerToLeave() { return m_process.waitForOutput(" left"); }
    /// How many sessions on the live stream have begun ("came") or ended ("left") so far.
    size_t viewers(std::string_view verb) const
    {
        const std::string out = m_process.out(), line = " " + std::string(verb) + "\n";
        size_t count = 0;
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
            ++count;
        return count;
    }

    int port() const { return m_port; }
    Process& process() { return m_process; }

private:
    Process m_process;
    int m_port = 0;
};

/// The files of a `ClipCamera`, which must be there before it starts.
class ClipFolder : protected TempDir {
protected:
    explicit ClipFolder(const ClipOptions& clip) { write("a.zav", joined(zvavFrames(clip))); }
};

/// A camera that loops the clip's video with a tone, has the clip as its recording "a.zav", and listens to talk.
class ClipCamera : private ClipFolder, public CameraProcess {
public:
    explicit ClipCamera(const ClipOptions& clip = {}, const std::string& psk = {}, const std::string& arguments = {})
        : ClipFolder(clip),
          CameraProcess("--video " + videoFixture(clip.video) + " --audio " + toneFixture("alaw") + " --recordings " +
                        path() + " --talk-out " + file("talk") + (psk.empty() ? " " : " --psk '" + psk + "' ") +
                        arguments),
          m_suffix(psk.empty() ? "" : "&encrypt=1")
    {
    }

    /// These ask for encryption if the camera has a key. The paths follow the port, for a URL through another.
    std::string recordingUrl(const std::string& host = "127.0.0.1") const { return url(host) + recordingPath(); }
    std::string streamUrl(const std::string& host = "127.0.0.1") const { return url(host) + streamPath(); }
    std::string recordingPath() const { return "/a.zav" + m_suffix; }
    std::string streamPath() const { return liveUrl().substr(url().size()) + m_suffix; }

    void addRecording(std::string_view name, const ClipOptions& clip) const { write(name, joined(zvavFrames(clip))); }
    /// Where a recording of that name goes, for one that another program writes.
    std::string recordingFile(std::string_view name) const { return file(name); }
    /// The samples that it has been sent so far.
    Bytes talk() const { return readFile(file("talk")); }

private:
    const std::string m_suffix;
};

} // namespace Zarvo::Test
