#pragma once

#include "infra/Function.h"
#include "netautoadaptor/EncodeConfig.h"
#include "netautoadaptor/MediaFrame.h"

#include <optional>

namespace Zarvo::NetAutoAdaptor {

/// Queues the frames of one stream and watches how long they wait. When that grows it drops frames by level, or has
/// the encoder's bitrate lowered, or both. Results are 0 or -1. Any thread may call it; its procedures run under its
/// lock.
class INAAPolicy {
public:
    /// Lets a push procedure give up the policy's lock for a while, and so call the policy.
    class ILockHelper {
    public:
        virtual void enter() = 0;
        virtual void leave() = 0;
        virtual ~ILockHelper() = default;
    };

    /// Asked with the user data, before each frame but a priority one, for delay that waits beyond the queue, such as a
    /// sender's own buffer: it counts towards the delay by which frames are dropped and the bitrate is cut.
    using DelayProc = Infra::TFunction2<void, void*, DelayInfo&>;
    using PopProc = Infra::TFunction1<int, FramePtr&>;
    using PushProc = Infra::TFunction3<int, const FramePtr&, ILockHelper&, const UserInfo&>;

    /// Without `encConfig` the bitrate cannot be adjusted.
    static std::shared_ptr<INAAPolicy> create(const UserInfo& user, std::shared_ptr<IEncodeConfig> encConfig);

    virtual ~INAAPolicy() = default;

    virtual int config(const NAAConfig& config) = 0;
    /// Never waits for the network. 0 also when the frame is dropped on arrival.
    virtual int pushFrame(const FramePtr& frame) = 0;
    virtual int popFrame(FramePtr& frame) = 0;
    /// The oldest frame that is no priority frame, which stays queued.
    virtual int frontFrame(FramePtr& frame) const = 0;
    /// Takes the queue's place in popFrame.
    virtual void setPopProc(const PopProc& proc) = 0;
    /// Of one level, or of all for 0.
    virtual int getFrameCount(int level) const = 0;
    virtual int getFrameLength(int level) const = 0;
    /// Milliseconds that the front frame has waited.
    virtual uint64_t getDelay() const = 0;
    /// Empties the queue, forgets what was measured and restores the nominal bitrate.
    virtual void reset() = 0;

    virtual void setDelayProc(const DelayProc& proc) = 0;
    virtual void setUserData(void* data) = 0;
    virtual void* getUserData() const = 0;
    /// Frames of this level are dropped only when the queue is full, and last.
    virtual void setShieldLevel(int level) = 0;
    virtual void dump() const = 0;

    virtual int setAlgorithm(int /*flags*/, int /*state*/, std::optional<int> /*param*/) { return -1; }
    /// Switches on those that need no parameter.
    virtual void setAlgorithm(int flags) = 0;

    /// kbit/s, as last measured.
    virtual void getBitrate(int& inBitrate, int& outBitrate) const = 0;
    virtual UserInfo getUserInfo() const = 0;
    virtual NAAConfig getConfig() const = 0;
    virtual int getFps() const = 0;
    /// Called after every push. One at a time: an empty one removes it.
    virtual int setPushProc(const PushProc& proc) = 0;
    /// False only when a pop would find nothing: the queue is empty and no pop procedure stands in for it.
    virtual bool mayPop() const = 0;
};

} // namespace Zarvo::NetAutoAdaptor
