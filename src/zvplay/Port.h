#pragma once

#include "zvplay/Callback.h"
#include "zvplay/Scheduler.h"
#include "zvplay/ZvPlay.h"
#include "zvplay/picture/View.h"

#include <atomic>

namespace Zarvo::Play {

/// What stands behind a port number: a scheduler, a view, the callbacks, and the thread that plays from the first to
/// the others. Any thread may call it. The thread shares its ownership, so a callback may release it.
class Port : public std::enable_shared_from_this<Port> {
public:
    struct Callbacks {
        Callback<DisplayCallback> display;
        Callback<DataCallback> data;
        Callback<FileTimeCallback> fileTime;
        Callback<EventCallback> fileEnd;
        Callback<EventCallback> indexReady;
    };

    explicit Port(int number) : m_number(number) {}

    Scheduler& scheduler() { return m_scheduler; }
    View& view() { return m_view; }
    Callbacks& callbacks() { return m_callbacks; }

    bool openFile(const std::string& path);
    bool play(uint32_t window);
    void stop();
    bool close(Scheduler::Input input);
    /// After this it never plays again.
    void release();

    void minimiseMemory() { m_smallMemory = true; }

private:
    class Playback;

    const int m_number;
    Scheduler m_scheduler;
    View m_view;
    Callbacks m_callbacks;
    std::atomic<bool> m_smallMemory = false;

    std::mutex m_mutex; ///< Keeps starting and stopping in order.
    std::thread m_worker;
    bool m_released = false;
};

} // namespace Zarvo::Play
