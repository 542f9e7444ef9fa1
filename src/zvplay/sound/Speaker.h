#pragma once

#include "zvplay/ZvPlay.h"
#include "zvplay/sound/AudioDevice.h"
#include "zvplay/sound/Samples.h"

#include <mutex>

namespace Zarvo::Play {

/// The process's sound output, which one port has at a time. Any thread may call it.
class Speaker {
public:
    static Speaker& instance();

    /// False without a sound device.
    bool giveTo(int port);
    void turnOff();

    // These do nothing unless the port has the speaker.
    void play(int port, const Samples& samples);
    void dropQueued(int port);
    void takeFrom(int port);

private:
    std::mutex m_mutex;
    int m_port = kNoPort;
    std::unique_ptr<AudioDevice> m_device; ///< Open while a port has it.
};

} // namespace Zarvo::Play
