#pragma once

#include <SDL_audio.h>

#include <memory>

namespace Zarvo::Play {

/// The system's default speaker or microphone, running, in exactly the format asked for. Any thread may make one.
class AudioDevice {
public:
    enum class Direction { Output, Capture };

    /// Null when there is none.
    static std::unique_ptr<AudioDevice> open(Direction direction, const SDL_AudioSpec& format);

    explicit AudioDevice(SDL_AudioDeviceID id) : m_id(id) {}
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;
    ~AudioDevice();

    SDL_AudioDeviceID id() const { return m_id; }

private:
    SDL_AudioDeviceID m_id;
};

} // namespace Zarvo::Play
