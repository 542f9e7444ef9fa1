#include "zvplay/sound/Microphone.h"

#include "infra/Immortal.h"
#include "mediabase/Bytes.h"
#include "zvplay/Worker.h"
#include "zvplay/sound/AudioDevice.h"

#include <condition_variable>

namespace Zarvo::Play {

/// Carries the samples from SDL's thread, which cannot close its own device, to ours.
class Microphone::Capture {
public:
    explicit Capture(const Request& request) : m_request(request) {}

    bool start()
    {
        constexpr uint16_t kDeviceBlock = 256;
        m_device = AudioDevice::open(AudioDevice::Direction::Capture,
                                     {.freq = m_request.sampleRate,
                                      .format = SDL_AudioFormat(m_request.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16SYS),
                                      .channels = 1,
                                      .samples = kDeviceBlock,
                                      .callback = &Capture::onSamples,
                                      .userdata = this});
        return m_device != nullptr;
    }

    void stop()
    {
        m_device.reset();
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

    void deliverUntilStopped()
    {
        for (Bytes block; takeBlock(block);)
            m_request.callback(block.data(), m_request.blockSize, m_request.user);
    }

private:
    static void onSamples(void* user, uint8_t* data, int length)
    {
        // A callback that hangs must not cost all memory.
        constexpr size_t kMostExtraBytes = size_t{1} << 20;

        auto& self = *static_cast<Capture*>(user);
        const std::lock_guard lock(self.m_mutex);
        if (self.m_captured.size() < self.m_request.blockSize + kMostExtraBytes)
            append(self.m_captured, {data, size_t(length)});
        self.m_changed.notify_all();
    }

    bool takeBlock(Bytes& block)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopped || std::ssize(m_captured) >= m_request.blockSize; });
        if (m_stopped)
            return false;
        const auto end = m_captured.begin() + m_request.blockSize;
        block.assign(m_captured.begin(), end);
        m_captured.erase(m_captured.begin(), end);
        return true;
    }

    const Request m_request;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Bytes m_captured;
    bool m_stopped = false;
    std::unique_ptr<AudioDevice> m_device;
};

Microphone& Microphone::instance()
{
    return Infra::immortal<Microphone>();
}

bool Microphone::open(const Request& request)
{
    const bool knownDepth = request.bitsPerSample == 8 || request.bitsPerSample == 16;
    if (!request.callback || !knownDepth || request.sampleRate <= 0 || request.blockSize <= 0)
        return false;

    const std::lock_guard lock(m_mutex);
    auto capture = std::make_shared<Capture>(request);
    if (m_capture || !capture->start())
        return false;
    m_capture = capture;
    m_worker = startWorker("ZvPlay capture", [capture] { capture->deliverUntilStopped(); });
    return true;
}

bool Microphone::close()
{
    std::unique_lock lock(m_mutex);
    if (!m_capture)
        return false;
    m_capture->stop();
    m_capture.reset();
    std::thread worker = std::move(m_worker);
    lock.unlock();
    finishWorker(std::move(worker));
    return true;
}

} // namespace Zarvo::Play
