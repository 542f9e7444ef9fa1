#pragma once

#include "camera/ClipPlayer.h"
#include "camera/ConfigStore.h"

#include <memory>

namespace Zarvo::Sim {

struct DeviceOptions {
    std::string videoFile = {}; ///< H.264 or H.265 in Annex B.
    std::string audioFile = {}; ///< ADTS AAC, or A-law at 8000 Hz; may be empty.
    bool paced = true;          ///< See `ClipPlayer`.
    /// A file cannot be encoded anew, so a new viewer's request for a key frame skips to the file's next one, for all
    /// viewers. Without this no picture is left out, and the new viewer waits for that key frame.
    bool skipToKeyFrames = true;
};

/// The media side of a camera with one channel and one stream. While it lives, it is the components "ConfigManager",
/// "DevVideoIn", "DevAudioIn", "DevVideoEnc", "DevAudioEnc" and "MagicBox" of this process, and has the documents
/// "RTSP", "Encode", "NTP" and "RemoteChannel". It must outlive whatever uses them. Any thread may call it.
class Device {
public:
    static constexpr const char* kSerialNo = "ZVSIM0001";

    /// Throws std::runtime_error for a file that it cannot play.
    explicit Device(const DeviceOptions& options);
    ~Device();

    ConfigStore& config() { return m_config; }
    ClipPlayer& video() { return m_video; }
    /// Null without an audio file.
    ClipPlayer* audio() { return m_audio.get(); }

private:
    struct Components;

    ConfigStore m_config;
    ClipPlayer m_video;
    std::unique_ptr<ClipPlayer> m_audio;
    std::unique_ptr<Components> m_components;
};

} // namespace Zarvo::Sim
