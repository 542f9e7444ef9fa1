/*
 * Moves frames from a policy to a consume procedure in pieces. sendRound(), a worker's turn, and
 * sendOnPush(), called on a push, both end in filterHandler(), which gets a frame through
 * nextFrame(), lets a pacer cut the length and hands the bytes to offer(). The frame in hand and
 * its unsent count stay in m_frame and m_remain between calls, so one frame may take many rounds.
 * All of this runs under m_mutex, which also guards the state. config() must come before start(),
 * which refuses an empty procedure.
 */
#include "netautoadaptor/StreamChannel.h"

#include "infra/Assert.h"
#include "netautoadaptor/Assistance.h"
#include "netautoadaptor/ChannelHandler.h"
#include "netautoadaptor/Clock.h"
#include "netautoadaptor/HandlePolicy.h"
#include "netautoadaptor/Log.h"

namespace Zarvo::NetAutoAdaptor {

namespace {

constexpr int kConstrainWindowMs = 500;
constexpr int kSyncSlotMs = 50;
constexpr int kFastCallsPerRound = 10;
/// An unpaced frame gets one more try for each so many bytes.
constexpr int kBytesPerCall = 16384;
constexpr int kFramesPerRefresh = 102;

const char* srcModeName(int mode)
{
    // Indexed by the mode itself, so the names must stand in the order of the values, starting
    // from 0.
    constexpr const char* kNames[] = {"SrcModeRT", "SrcModeFL", "SrcModeNT"};
    return mode >= SrcModeRT && mode <= SrcModeNT ? kNames[mode] : "SrcInvalid";
}

void printChannelConfig(const UserInfo& user, const ChannelInfo& info)
{
    static constexpr FlagName kHandlePolicies[] = {{HdlUniform, "HdlUniform "}, {HdlConstrain, "HdlConstrain"}};
    static constexpr FlagName kSendModes[] = {{SendModeFast, "SendModeFast "}, {SendModeSync, "SendModeSync"}};
    printHeading("-      naastat channel config information      -\n");
    NAA_LOG(Info, "-ChannelId    :%d\n", user.channelId);
    NAA_LOG(Info, "-StreamType   :%d\n", user.streamType);
    NAA_LOG(Info, "-Uid          :%d\n", user.uid);
    NAA_LOG(Info, "-HandlePolicy :%s\n", flagNames(info.hdlPolicy, "HdlNone ", kHandlePolicies).c_str());
    NAA_LOG(Info, "-SrcMode      :%s\n", srcModeName(info.srcMode));
    NAA_LOG(Info, "-Bandwidth    :%d kbps\n", info.bandwidth);
    NAA_LOG(Info, "-KeyLevel     :%d\n", info.keyLevel);
    NAA_LOG(Info, "-SendMode     :%s\n", flagNames(info.sendMode, "SendModeNormal ", kSendModes).c_str());
    printRule();
}

void printPolicyConfig(const UserInfo& user, const NAAConfig& config)
{
    printHeading("-      naastat policy config information       -\n");
    NAA_LOG(Info, "-ChannelId            :%d\n", user.channelId);
    NAA_LOG(Info, "-StreamType           :%s\n", user.streamType == 0 ? "Main" : "Aux");
    NAA_LOG(Info, "-Uid                  :%d\n", user.uid);
    NAA_LOG(Info, "-Policy(DropFrame)    :%s\n", config.policy & kPolicyDropFrames ? "YES" : "NO");
    NAA_LOG(Info, "-Policy(AdjustBitrate):%s\n", config.policy & kPolicyAdjustBitrate ? "YES" : "NO");
    NAA_LOG(Info, "-MaxDelay             :%d(ms)\n", config.maxQueueDelay);
    NAA_LOG(Info, "-MaxDataLength        :%d(Kbyte)\n", config.maxDataLength);
    NAA_LOG(Info, "-Threshold            :%d(ms)\n", config.threshold);
    NAA_LOG(Info, "-StatSlot             :%d(ms)\n", config.statSlot);
    NAA_LOG(Info, "-ResumeSlot           :%d(ms)\n", config.resumeSlot);
    printRule();
}

} // namespace

std::shared_ptr<CStreamChannel> CStreamChannel::create(std::shared_ptr<INAAPolicy> policy)
{
    INFRA_ASSERT(policy.get() != NULL);
    return std::shared_ptr<CStreamChannel>(new CStreamChannel(std::move(policy)));
}

// m_policy is declared before m_user and so is set first; `policy` has been moved from by the time
// the user info is read.
CStreamChannel::CStreamChannel(std::shared_ptr<INAAPolicy> policy)
    : m_policy(std::move(policy)), m_user(m_policy->getUserInfo())
{
}

// Defined here because the header only declares CUniform and CConstrain, and unique_ptr needs the
// full types to delete them.
CStreamChannel::~CStreamChannel() = default;

int CStreamChannel::config(const ChannelInfo& info, const ConsumeProc& proc)
{
    if (proc.empty())
        return -1;
    const std::lock_guard lock(m_mutex);
    m_info = info;
    m_proc = proc;
    // HdlUniform wins when both flags are set. A pacer is made on first need and reused by later
    // calls.
    if (info.hdlPolicy & HdlUniform) {
        if (!m_uniform)
            m_uniform = createByName<CUniform>();
        INFRA_ASSERT(m_uniform);
        m_uniform->setParam(m_policy->getFps(), info.keyLevel);
        // A frame that is under way would otherwise never get its last piece.
        if (m_frame)
            m_uniform->onFrame(kPriorityLevel, m_remain);
    } else if (info.hdlPolicy & HdlConstrain) {
        if (!m_constrain)
            m_constrain = createByName<CConstrain>();
        INFRA_ASSERT(m_constrain);
        m_constrain->setParam(info.bandwidth, kConstrainWindowMs);
    }
    if (info.sendMode & SendModeSync)
        CAssistanceImp::instance().setSlot(kSyncSlotMs);
    return 0;
}

int CStreamChannel::start(const std::shared_ptr<CStreamChannel>& self)
{
    // The weak pointer below and the worker both get `self`, so it must own this very object.
    if (self.get() != this) {
        NAA_STREAM_LOG(Error, "different object!\n");
        return -1;
    }
    std::unique_lock lock(m_mutex);
    if (m_proc.empty()) {
        NAA_STREAM_LOG(Error, "consume proc is empty!\n");
        return -1;
    }
    switch (std::exchange(m_state, State::Running)) {
    case State::Closed:
        NAA_USER_LOG(Fatal, "chn:%d,stream%d, assert This channel already closed!\n");
        INFRA_ASSERT_MSG(0, "This channel already closed!\n");
        return -1;
    case State::Running:
        NAA_STREAM_LOG(Warn, "This channel already started!\n");
        return 0;
    case State::Paused:
        // This runs before the lock is let go, so no round can come between and send old frames. A
        // partly sent m_frame is kept and finished first.
        m_policy->reset();
        lock.unlock();
        wakeWorker();
        return 0;
    case State::Created:
        break;
    }

    const bool sync = m_info.sendMode & SendModeSync;
    // The procedure holds the channel weakly: the channel owns the policy, so a strong pointer
    // would form a cycle. A result other than 0 leaves m_hearsPushes false, and sendRound() then
    // keeps the worker looking.
    m_hearsPushes =
        m_policy->setPushProc([weak = std::weak_ptr(self), sync](const FramePtr&, auto& policyLock, const UserInfo&) {
            const auto channel = weak.lock();
            return channel ? channel->onPush(policyLock, sync) : 0;
        }) == 0;
    lock.unlock();
    if (CAssistanceImp::instance().addChannel(m_user.channelId, self) == 0)
        return 0;
    lock.lock();
    // The lock was free during addChannel(), so stop() may have come in between, and Closed must
    // not be undone. Otherwise Created allows another start().
    if (m_state != State::Closed)
        m_state = State::Created;
    return -1;
}

int CStreamChannel::pause()
{
    const std::lock_guard lock(m_mutex);
    if (m_state == State::Running)
        m_state = State::Paused;
    else
        NAA_STREAM_LOG(Warn, "Can't pause a channel not in running state!\n");
    return 0;
}

int CStreamChannel::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        // Only a procedure this channel installed is removed, not one that belongs to another
        // channel.
        if (std::exchange(m_hearsPushes, false))
            m_policy->setPushProc({});
        m_state = State::Closed;
    }
    // So that the worker lets it go.
    wakeWorker();
    return 0;
}

CStreamChannel::Round CStreamChannel::sendRound()
{
    const std::lock_guard lock(m_mutex);
    int calls = m_info.sendMode & SendModeFast ? kFastCallsPerRound : 1;
    // Ends early at the first call that sends nothing, be it for want of a frame, the pacer or the
    // consumer.
    while (m_state == State::Running && calls > 0 && filterHandler() > 0)
        --calls;
    if (m_state == State::Closed)
        return Round::Stopped;
    // A channel that another one's push procedure keeps from hearing of pushes has to look in every slot.
    const bool waiting = m_frame || !m_hearsPushes || m_policy->mayPop();
    // A paused channel is idle even with a frame in hand; start() wakes the worker again.
    return m_state == State::Running && waiting ? Round::Busy : Round::Idle;
}

void CStreamChannel::setWakeup(std::shared_ptr<WorkerWakeup> wakeup)
{
    const std::lock_guard lock(m_wakeupMutex);
    m_wakeup = std::move(wakeup);
}

void CStreamChannel::wakeWorker() const
{
    const std::lock_guard lock(m_wakeupMutex);
    if (m_wakeup)
        m_wakeup->wake();
}

/// Called by the policy with its lock held, after each push.
int CStreamChannel::onPush(INAAPolicy::ILockHelper& policyLock, bool sync)
{
    const int sent = sync ? sendOnPush(policyLock) : 0;
    wakeWorker();
    return sent;
}

int CStreamChannel::sendOnPush(INAAPolicy::ILockHelper& policyLock)
{
    // The policy's lock is held on entry, yet m_mutex ranks before it, so m_mutex is taken and
    // released between enter() and leave().
    policyLock.enter();
    std::unique_lock lock(m_mutex);
    const int sent = m_state == State::Running ? filterHandler() : 0;
    lock.unlock();
    policyLock.leave();
    return sent;
}

/// Sends as much of one frame as the pacer and the consumer allow, and returns how much that was.
int CStreamChannel::filterHandler()
{
    if (!m_frame && !nextFrame())
        return 0;
    int length = m_remain;
    bool last = false;
    if (isPaced())
        last = m_constrain ? m_constrain->limit(length, nowMs()) : m_uniform->limit(length);

    const int sent = length > 0 ? offer(length, last) : 0;
    // The pacer is told how much it allowed that was not sent: with 3000 allowed and 1000 taken,
    // 2000.
    if (isPaced() && m_constrain)
        m_constrain->consume(length - sent, ConsumeMode::Subtract);
    else if (isPaced())
        m_uniform->consume(length - sent, ConsumeMode::Add);
    // This also lets go of an empty frame, which is never offered. The call then returns 0, which
    // ends the round.
    if (m_remain <= 0)
        m_frame.reset();
    return sent;
}

bool CStreamChannel::nextFrame()
{
    FramePtr frame;
    if (m_policy->popFrame(frame) < 0)
        return false;
    m_frame = std::move(frame);
    // advance(0) moves nothing and gives the offset, so a frame of 5000 bytes that already stands
    // at 1200 leaves 3800.
    m_remain = m_frame->getLength() - m_frame->advance(0);
    if (m_uniform) {
        // The pacer gets the policy's frame rate again on every 102nd frame, before onFrame()
        // tells it of this one.
        if (++m_framesSinceRefresh == kFramesPerRefresh) {
            m_framesSinceRefresh = 0;
            m_uniform->setParam(m_policy->getFps(), m_info.keyLevel);
        }
        m_uniform->onFrame(m_frame->getLevel(), m_remain);
    }
    return true;
}

int CStreamChannel::offer(int length, bool last)
{
    int sent = 0;
    // Unpaced, 40000 bytes get 40000 / 16384 + 1 = 3 tries. Paced, there is one, since the pacer
    // has set the amount.
    for (int calls = isPaced() ? 1 : length / kBytesPerCall + 1; calls > 0 && sent < length; --calls) {
        const int taken = m_proc(m_frame, length - sent, last, m_user);
        if (taken == kSendFailed) {
            NAA_STREAM_LOG(Warn, "drop current frame, send error!\n");
            // Skips the whole rest, including what the pacer held back, so filterHandler() drops
            // the frame. Returning the full length reports nothing as unused to the pacer and lets
            // the round go on to the next frame.
            m_frame->advance(std::exchange(m_remain, 0));
            return length;
        }
        // A refusal ends the offer, and so does a count beyond what was offered, which would put
        // m_remain out of step. The same bytes are offered again next time.
        if (taken <= 0 || taken > length - sent)
            break;
        m_frame->advance(taken);
        m_remain -= taken;
        sent += taken;
    }
    return sent;
}

void CStreamChannel::dumpConfigInformation() const
{
    // Only the copy needs the lock; printing without it does not hold up sending.
    std::unique_lock lock(m_mutex);
    const ChannelInfo info = m_info;
    lock.unlock();
    printChannelConfig(m_user, info);
    printPolicyConfig(m_user, m_policy->getConfig());
}

} // namespace Zarvo::NetAutoAdaptor
