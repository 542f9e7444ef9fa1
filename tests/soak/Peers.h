#pragma once

#include "support/CameraProcess.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zarvo::Soak {

enum class PeerKind { Camera, Cloud };

const char* nameOf(PeerKind kind);

/// What the two peers are made of: files that outlive their processes, so that a restart serves the same.
struct PeerFiles {
    std::string video;      ///< Elementary stream that the camera loops.
    std::string audio;      ///< A-law that goes with it.
    std::string recordings; ///< The camera's folder of recordings.
    std::string talkOut;    ///< Where the camera writes what it hears.
    std::string psk;        ///< The camera's key; empty for a camera that does not encrypt.
    std::string cloudRecording;
    std::string caFile;
};

/// zv-camera and zv-cloud, each restarted on the port that it first took, since the kit and the cloud keep addresses.
/// One thread only: the processes end with the thread that started them.
class Peers {
public:
    explicit Peers(PeerFiles files);

    void kill(PeerKind kind);
    void stall(PeerKind kind);
    void resume(PeerKind kind);
    /// Starts a peer that is not running, and resumes one that is stalled.
    void ensureUp(PeerKind kind);

    bool isDown(PeerKind kind) const;
    int cloudPort() const { return m_cloudPort; }

    /// What a sanitizer or a fatal error printed in either peer since it started, with what earlier processes did.
    std::vector<std::string> reports();

private:
    struct Peer {
        std::unique_ptr<Test::Process> process;
        std::unique_ptr<Test::CameraProcess> camera;
        bool stalled = false;
        bool down = false;

        Test::Process& running() { return camera ? camera->process() : *process; }
    };

    Peer& peer(PeerKind kind) { return kind == PeerKind::Camera ? m_camera : m_cloud; }
    const Peer& peer(PeerKind kind) const { return kind == PeerKind::Camera ? m_camera : m_cloud; }
    void start(PeerKind kind);
    void startCamera();
    void startCloud();
    void collectReports(PeerKind kind);

    const PeerFiles m_files;
    int m_cameraPort = 0;
    int m_cloudPort = 0;
    Peer m_camera;
    Peer m_cloud;

    std::mutex m_reportsMutex;
    std::vector<std::string> m_reports;
};

} // namespace Zarvo::Soak
