#include "zvplay/sound/Speaker.h"

#include "infra/Immortal.h"

namespace Zarvo::Play {

namespace {

constexpr uint16_t kDeviceBlock = 1024;
constexpr size_t kSamplesPerMs = size_t{kSpeakerRate} / 1000 * kSpeakerChannels;

/// Silence put before sound that finds the queue empty, so that the next frame may be a little late.
constexpr size_t kCushionMs = 60;

/// A sender whose clock is faster than the device's would otherwise be heard later and later.
constexpr size_t kLongestQueueMs = 1000;

} // namespace

Speaker& Speaker::instance()
{
    return Infra::immortal<Speaker>();
}

bool Speaker::giveTo(int port)
{
    const std::lock_guard lock(m_mutex);
    if (!m_device) {
        m_device = AudioDevice::open(
            AudioDevice::Direction::Output,
            {.freq = kSpeakerRate, .format = AUDIO_S16SYS, .channels = kSpeakerChannels, .samples = kDeviceBlock});
    }
    if (!m_device)
        return false;
    if (port != m_port)
        SDL_ClearQueuedAudio(m_device->id());
    m_port = port;
    return true;
}

void Speaker::turnOff()
{
    const std::lock_guard lock(m_mutex);
    m_port = kNoPort;
    m_device.reset();
}

void Speaker::play(int port, const Samples& samples)
{
    const std::lock_guard lock(m_mutex);
    if (port != m_port || samples.empty())
        return;
    const auto queue = [&](const Samples& sound) {
        SDL_QueueAudio(m_device->id(), sound.data(), uint32_t(sound.size() * sizeof(int16_t)));
    };
    const size_t queued = SDL_GetQueuedAudioSize(m_device->id()) / sizeof(int16_t);
    if (queued == 0 || queued > kLongestQueueMs * kSamplesPerMs) {
        SDL_ClearQueuedAudio(m_device->id());
        queue(Samples(kCushionMs * kSamplesPerMs));
    }
    queue(samples);
}

void Speaker::dropQueued(int port)
{
    const std::lock_guard lock(m_mutex);
    if (port == m_port)
        SDL_ClearQueuedAudio(m_device->id());
}

void Speaker::takeFrom(int port)
{
    const std::lock_guard lock(m_mutex);
    if (port == m_port) {
        m_port = kNoPort;
        m_device.reset();
    }
}

} // namespace Zarvo::Play
