/*
 * Runs the camera and the cloud as child processes and kills, stalls, resumes and restarts them on
 * request. Each peer's down and stalled flags say what was done to it, and ensureUp brings it back
 * from either state. The first start lets a process choose its port, and later starts ask for the
 * same one. What the processes print is searched for signs of a crash before a process is
 * replaced, since its output goes with it.
 */
#include "Peers.h"

#include <csignal>
#include <thread>

namespace Zarvo::Soak {

namespace {

using namespace std::chrono_literals;

/// A port left by a killed process may be taken for a moment, by the kernel or another program.
constexpr int kStartAttempts = 40;
// Forty attempts have 39 pauses between them, so a port may stay taken for about 19.5 s before
// start gives up.
constexpr auto kBetweenAttempts = 500ms;

bool isReport(const std::string& line)
{
    for (const char* mark : {"Sanitizer", "runtime error:", "Segmentation fault", "terminate called"}) {
        if (line.find(mark) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

const char* nameOf(PeerKind kind)
{
    return kind == PeerKind::Camera ? "camera" : "cloud";
}

// The camera comes first because the cloud's command line names the camera's port.
Peers::Peers(PeerFiles files) : m_files(std::move(files))
{
    startCamera();
    startCloud();
}

void Peers::kill(PeerKind kind)
{
    Peer& one = peer(kind);
    if (one.down)
        return;
    // SIGKILL also ends a process that is stopped, so a stalled peer needs no SIGCONT first.
    one.running().signal(SIGKILL);
    one.running().wait();
    collectReports(kind);
    one.down = true;
    one.stalled = false;
}

void Peers::stall(PeerKind kind)
{
    Peer& one = peer(kind);
    if (!one.down && !one.stalled) {
        one.running().signal(SIGSTOP);
        one.stalled = true;
    }
}

void Peers::resume(PeerKind kind)
{
    Peer& one = peer(kind);
    if (!one.down && one.stalled) {
        one.running().signal(SIGCONT);
        one.stalled = false;
    }
}

void Peers::ensureUp(PeerKind kind)
{
    resume(kind);
    Peer& one = peer(kind);
    if (!one.down && !one.running().running()) {
        // It ended by itself, which no peer should.
        collectReports(kind);
        // Taken only after collectReports, which locks the same mutex itself.
        const std::lock_guard lock(m_reportsMutex);
        const Test::ProcessResult result = one.running().wait();
        m_reports.push_back(std::string(nameOf(kind)) + " ended by itself with " + std::to_string(result.exitCode) +
                            ": " + result.err.substr(0, 2000));
        one.down = true;
    }
    if (one.down)
        start(kind);
}

bool Peers::isDown(PeerKind kind) const
{
    return peer(kind).down;
}

std::vector<std::string> Peers::reports()
{
    collectReports(PeerKind::Camera);
    collectReports(PeerKind::Cloud);
    const std::lock_guard lock(m_reportsMutex);
    return m_reports;
}

void Peers::start(PeerKind kind)
{
    for (int attempt = 1;; ++attempt) {
        try {
            kind == PeerKind::Camera ? startCamera() : startCloud();
            return;
        } catch (const std::runtime_error&) {
            // The last failure goes on to the caller, which has no peer to work with then.
            if (attempt == kStartAttempts)
                throw;
            std::this_thread::sleep_for(kBetweenAttempts);
        }
    }
}

void Peers::startCamera()
{
    std::string arguments = "--video " + m_files.video + " --audio " + m_files.audio + " --recordings " +
                            m_files.recordings + " --talk-out " + m_files.talkOut;
    if (!m_files.psk.empty())
        arguments += " --psk '" + m_files.psk + "'";
    m_camera.camera = std::make_unique<Test::CameraProcess>(arguments, m_cameraPort);
    // The first call passes 0 and learns the port here; restarts pass that port back in.
    m_cameraPort = m_camera.camera->port();
    m_camera.down = false;
}

void Peers::startCloud()
{
    std::string command = Test::buildPath("bin/zv-cloud") + " --port " + std::to_string(m_cloudPort) + " --ca-out " +
                          m_files.caFile + " --stream rtsp://127.0.0.1:" + std::to_string(m_cameraPort) +
                          " --recording " + m_files.cloudRecording;
    if (!m_files.psk.empty())
        command += " --encrypted";
    auto process = std::make_unique<Test::Process>(command);
    if (!process->waitForOutput("listening on "))
        throw std::runtime_error("zv-cloud did not start: " + process->err());
    const std::string line = process->out();
    // The port is what follows the last colon: a line that ends in ":4443" gives 4443.
    m_cloudPort = std::stoi(line.substr(line.rfind(':') + 1));
    // Assigned only now, so a start that fails leaves the old process object in place.
    m_cloud.process = std::move(process);
    m_cloud.down = false;
}

void Peers::collectReports(PeerKind kind)
{
    Peer& one = peer(kind);
    if (!one.camera && !one.process)
        return;
    const std::string err = one.running().err();
    std::vector<std::string> found;
    size_t at = 0;
    // Takes whole lines only. The output is read from its beginning each time, so an unfinished
    // last line is seen by a later call.
    for (size_t end; (end = err.find('\n', at)) != std::string::npos; at = end + 1) {
        if (const std::string line = err.substr(at, end - at); isReport(line))
            found.push_back(std::string(nameOf(kind)) + ": " + line);
    }
    const std::lock_guard lock(m_reportsMutex);
    for (std::string& line : found) {
        // Rereading finds the same lines again, so a line already reported is dropped, even if a
        // later process printed it.
        if (std::ranges::find(m_reports, line) == m_reports.end())
            m_reports.push_back(std::move(line));
    }
}

} // namespace Zarvo::Soak
