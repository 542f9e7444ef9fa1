#pragma once

#include "camera/LocalComponent.h"
#include "infra/File.h"
#include "streamapp/device/AudioDec.h"

#include <mutex>

namespace Zarvo::Sim {

/// The component "AudioDec" while it lives. It writes the audio of all talkers to one file as it comes, without the
/// ZVAV framing and in the codec that they sent. Any thread may call it.
class Speaker final : public TLocalComponent<Media::IAudioDec> {
public:
    /// Throws std::runtime_error when the file cannot be made.
    explicit Speaker(const std::string& path);

    std::unique_ptr<Media::IAudioDecChannel> openChannel(const SignalProc& proc) override;
    void closeChannel() override {}

private:
    class Channel;

    std::mutex m_mutex;
    Infra::CFile m_file;
    TSingleFactory<Media::IAudioDec> m_factory{*this};
};

} // namespace Zarvo::Sim
