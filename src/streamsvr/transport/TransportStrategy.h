#pragma once

#include "netautoadaptor/StreamChannel.h"

#include <atomic>

namespace Zarvo::StreamSvr {

/// Chooses how much delay a stream may gather before frames are dropped.
struct StreamStrategyOption {
    static constexpr int kDefault = 1;
    static constexpr int kFluency = 2;
    static constexpr int kRealTime = 3;
    static constexpr int kQuickResume = 4;
    static constexpr int kCustom = 5;

    int optionStrategy = kDefault;
    // These count for kCustom alone. See NetAutoAdaptor::NAAConfig.
    int policy = 0;
    int maxQueueDelay = 0;
    int maxDataLength = 0;
    int threshold = 0;
};

/// Links a transport channel to adaptive sending: the channel pushes its frames here and is called back, on a worker
/// thread, to send them. Call init(), configure it, and give it to the channel, which does the rest.
///
/// Results are 0 or -1. After init(), any thread may call any operation, but the frame callback only pushFrame().
class CTransportStrategy {
public:
    using FrameCallback = NetAutoAdaptor::CStreamChannel::ConsumeProc;

    /// Sets up the process's workers, without which starting a strategy is a programming error. A second call changes
    /// nothing. See NetAutoAdaptor::CAssistance.
    static int globalInit(int threadNum, int priority, int policy, int slotMs);
    static int globalUninit();

    /// One for a live stream, with the default preset and these NetAutoAdaptor::Algorithm flags. Null on failure.
    static std::shared_ptr<CTransportStrategy> createDefault(int algorithm);

    ~CTransportStrategy();

    /// A NetAutoAdaptor::SrcMode and a NetAutoAdaptor::HandlePolicy. Without `encConfig` the bitrate is never changed.
    int init(int srcMode, int hdlPolicy, const NetAutoAdaptor::UserInfo* user = nullptr,
             std::shared_ptr<NetAutoAdaptor::IEncodeConfig> encConfig = nullptr);

    /// An unknown preset counts as the default, and is rewritten to that.
    int setTransStrategy(StreamStrategyOption& option);
    int configTransStrategy(const NetAutoAdaptor::NAAConfig& config);
    int setChannelStrategy(const NetAutoAdaptor::ChannelInfo& info);
    /// NetAutoAdaptor::Algorithm flags to switch on. ALG_LGOP_REFI gets the refresh level 2.
    int setAlgorithm(int algorithm);
    int setFrameCallback(const FrameCallback& callback);

    /// After Pause(), it drops what was queued.
    int Start();
    int Pause();
    /// Final. When it returns, the frame callback is not running and will not.
    int close();
    /// Empties the queue and restores the nominal bitrate.
    int resetbuffer();

    /// Stamps the frame with the time and queues it. A frame without a level counts as a key frame.
    int pushFrame(const NetAutoAdaptor::FramePtr& frame);

    /// For a look at the queue. Null before init().
    const NetAutoAdaptor::INAAPolicy* getPolicy() const { return m_policy.get(); }

private:
    enum class State { Idle, Started, Paused, Closed };

    bool isInitialised(const char* operation) const;

    std::shared_ptr<NetAutoAdaptor::INAAPolicy> m_policy;
    std::shared_ptr<NetAutoAdaptor::CStreamChannel> m_channel;

    /// Held in the calls to the stream channel, which may wait for the frame callback.
    std::mutex m_mutex;
    NetAutoAdaptor::ChannelInfo m_channelInfo;
    FrameCallback m_frameCallback;
    std::atomic<State> m_state = State::Idle; ///< pushFrame() reads it without the mutex.
};

} // namespace Zarvo::StreamSvr
