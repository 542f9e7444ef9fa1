#pragma once

#include "zvplay/ZvPlay.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

namespace Zarvo::Play {

/// The process's sound input. Any thread may call it, also from the callback.
class Microphone {
public:
    struct Request {
        CaptureCallback callback = nullptr;
        void* user = nullptr;
        int bitsPerSample = 0;
        int sampleRate = 0;
        int blockSize = 0;
    };

    static Microphone& instance();

    bool open(const Request& request);
    bool close();

private:
    class Capture;

    std::mutex m_mutex;
    std::shared_ptr<Capture> m_capture;
    std::thread m_worker;
};

} // namespace Zarvo::Play
