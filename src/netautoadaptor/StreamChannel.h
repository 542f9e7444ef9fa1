#pragma once

#include "netautoadaptor/NAAPolicy.h"

#include <mutex>

namespace Zarvo::NetAutoAdaptor {

class CConstrain;
class CUniform;
class WorkerWakeup;

/// Takes frames from a policy and offers their bytes to a consume procedure, on a worker of CAssistance. Results are
/// 0 or -1. Any thread may call it, but the consume procedure may not: it runs under the channel's lock.
class CStreamChannel {
public:
    /// Gets the frame, how many bytes from its send offset on may go now, and whether HdlUniform has no further piece
    /// of it. It must not wait. Returns how many it took, kSendFailed to give the frame up, or less for "not now".
    using ConsumeProc = Infra::TFunction4<int, const FramePtr&, int, bool, const UserInfo&>;
    static constexpr int kSendFailed = -1;

    static std::shared_ptr<CStreamChannel> create(std::shared_ptr<INAAPolicy> policy);
    ~CStreamChannel();

    int config(const ChannelInfo& info, const ConsumeProc& proc);
    /// `self` holds this channel. After pause(), it drops what was queued. Not after stop().
    int start(const std::shared_ptr<CStreamChannel>& self);
    int pause();
    /// Final. When it returns, the consume procedure is not running and will not.
    int stop();

    enum class Round {
        Stopped,
        Busy, ///< It may have more to send.
        Idle, ///< It has nothing to send until a frame is pushed or it is started again.
    };
    /// A worker's turn.
    Round sendRound();
    /// The worker's, to be woken when the channel has something to send again.
    void setWakeup(std::shared_ptr<WorkerWakeup> wakeup);
    void dumpConfigInformation() const;

private:
    enum class State { Closed, Created, Running, Paused };

    explicit CStreamChannel(std::shared_ptr<INAAPolicy> policy);

    /// `sync` as configured when it started.
    int onPush(INAAPolicy::ILockHelper& policyLock, bool sync);
    int sendOnPush(INAAPolicy::ILockHelper& policyLock);
    void wakeWorker() const;
    bool isPaced() const { return m_info.hdlPolicy & (HdlUniform | HdlConstrain); }
    int filterHandler();
    bool nextFrame();
    int offer(int length, bool last);

    const std::shared_ptr<INAAPolicy> m_policy;
    const UserInfo m_user;

    /// Taken before the policy's.
    mutable std::mutex m_mutex;
    State m_state = State::Created;
    ChannelInfo m_info;
    ConsumeProc m_proc;
    std::unique_ptr<CUniform> m_uniform;
    std::unique_ptr<CConstrain> m_constrain;
    FramePtr m_frame; ///< The one being sent.
    int m_remain = 0; ///< Its unsent bytes.
    int m_framesSinceRefresh = 0;
    bool m_hearsPushes = false; ///< Its push procedure is the policy's.

    /// Apart from m_mutex, since the policy wakes the worker under its own lock.
    mutable std::mutex m_wakeupMutex;
    std::shared_ptr<WorkerWakeup> m_wakeup;
};

} // namespace Zarvo::NetAutoAdaptor
