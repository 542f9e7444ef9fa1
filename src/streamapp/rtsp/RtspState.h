#pragma once

#include "streamapp/rtsp/RtspMethod.h"

#include <mutex>

namespace Zarvo::StreamApp {

enum class RtspState { Initial = 0, Described = 1, Ready = 2, Playing = 3, Recording = 4, Finished = 5 };

/// The state of an RTSP session and the methods that it allows. Any thread may call it.
class CRtspState {
public:
    /// Allowing the first SETUP also reserves it: no other is allowed until that one has been applied, because the
    /// others need the session id from its reply.
    bool isAllowed(RtspMethod method);

    /// Makes the method's transition, if it has one in this state.
    void apply(RtspMethod method);

    /// isAllowed and then apply, as one step.
    bool tryTransit(RtspMethod method);

    RtspState state() const;

    /// Returns the state that it left.
    RtspState reset();
    /// Goes back to a state that the requests have already passed through, as when the last of them was refused.
    void restore(RtspState state);

private:
    bool admit(RtspMethod method);

    mutable std::mutex m_mutex;
    RtspState m_state = RtspState::Initial;
    bool m_firstSetupReserved = false;
};

} // namespace Zarvo::StreamApp
