#pragma once

#include "playercomponent/lifetime/ListenerGate.h"
#include "playercomponent/player/PlayerListener.h"

#include <atomic>

namespace Zarvo::QMCommon {

/// Passes the events of a window's players, the present one and those that are still ending, through one gate to the
/// facade. Any thread may call it, and holds a share of it while it does.
class WinPlayerListenerAdapter : public IPlayerListener {
public:
    void setTarget(IWinPlayerListener* target) { m_target = target; }
    CListenerGate& gate() { return m_gate; }

    void onPlayerResult(int code, int source) override { forward(&IPlayerListener::onPlayerResult, code, source); }
    void onResolutionChanged(int w, int h) override { forward(&IPlayerListener::onResolutionChanged, w, h); }
    void onFrameLost() override { forward(&IPlayerListener::onFrameLost); }
    void onPlayBegan() override { forward(&IPlayerListener::onPlayBegan); }
    void onRecordStop(int error) override { forward(&IPlayerListener::onRecordStop, error); }
    void onReceiveData(int length) override { forward(&IPlayerListener::onReceiveData, length); }
    void onPlayFinished() override { forward(&IPlayerListener::onPlayFinished); }
    void onFileTime(int begin, int end) override { forward(&IPlayerListener::onFileTime, begin, end); }
    void onPlayTime(int time) override { forward(&IPlayerListener::onPlayTime, time); }
    void onNetworkDisconnected() override { forward(&IPlayerListener::onNetworkDisconnected); }
    void onBadFile() override { forward(&IPlayerListener::onBadFile); }

private:
    template <class... Args>
    void forward(void (IPlayerListener::*event)(Args...), Args... args)
    {
        m_gate.post([=, this] {
            if (IPlayerListener* target = m_target)
                (target->*event)(args...);
        });
    }

    std::atomic<IWinPlayerListener*> m_target = nullptr;
    CListenerGate m_gate;
};

} // namespace Zarvo::QMCommon
