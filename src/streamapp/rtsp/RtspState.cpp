#include "streamapp/rtsp/RtspState.h"

#include <optional>
#include <utility>

namespace Zarvo::StreamApp {

namespace {

struct Transition {
    RtspState from;
    RtspMethod method;
    RtspState to;
};

constexpr Transition kTransitions[] = {
    {RtspState::Initial, RtspMethod::Describe, RtspState::Described},
    {RtspState::Initial, RtspMethod::Announce, RtspState::Described},
    {RtspState::Described, RtspMethod::Describe, RtspState::Described},
    {RtspState::Described, RtspMethod::Announce, RtspState::Described},
    {RtspState::Described, RtspMethod::Setup, RtspState::Ready},
    {RtspState::Ready, RtspMethod::Setup, RtspState::Ready},
    {RtspState::Ready, RtspMethod::Play, RtspState::Playing},
    {RtspState::Ready, RtspMethod::Record, RtspState::Recording},
    {RtspState::Playing, RtspMethod::Setup, RtspState::Playing},
    {RtspState::Playing, RtspMethod::Play, RtspState::Playing},
    {RtspState::Playing, RtspMethod::Pause, RtspState::Ready},
    {RtspState::Recording, RtspMethod::Setup, RtspState::Recording},
    {RtspState::Recording, RtspMethod::Record, RtspState::Recording},
    {RtspState::Recording, RtspMethod::Pause, RtspState::Ready},
};

/// Nothing when the state does not allow the method.
std::optional<RtspState> nextState(RtspState state, RtspMethod method)
{
    if (state == RtspState::Finished)
        return std::nullopt;
    if (method == RtspMethod::Teardown)
        return RtspState::Finished;
    if (method == RtspMethod::Options || method == RtspMethod::SetParameter || method == RtspMethod::GetParameter)
        return state;
    for (const Transition& transition : kTransitions) {
        if (transition.from == state && transition.method == method)
            return transition.to;
    }
    return std::nullopt;
}

} // namespace

bool CRtspState::isAllowed(RtspMethod method)
{
    const std::lock_guard lock(m_mutex);
    return admit(method);
}

void CRtspState::apply(RtspMethod method)
{
    const std::lock_guard lock(m_mutex);
    m_state = nextState(m_state, method).value_or(m_state);
}

bool CRtspState::tryTransit(RtspMethod method)
{
    const std::lock_guard lock(m_mutex);
    if (!admit(method))
        return false;
    m_state = nextState(m_state, method).value_or(m_state);
    return true;
}

RtspState CRtspState::state() const
{
    const std::lock_guard lock(m_mutex);
    return m_state;
}

RtspState CRtspState::reset()
{
    const std::lock_guard lock(m_mutex);
    m_firstSetupReserved = false;
    return std::exchange(m_state, RtspState::Initial);
}

void CRtspState::restore(RtspState state)
{
    const std::lock_guard lock(m_mutex);
    m_state = state;
}

bool CRtspState::admit(RtspMethod method)
{
    if (m_state == RtspState::Described && method == RtspMethod::Setup)
        return !std::exchange(m_firstSetupReserved, true);
    return nextState(m_state, method).has_value();
}

} // namespace Zarvo::StreamApp
