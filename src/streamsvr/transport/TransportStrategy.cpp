/*
 * Joins a NetAutoAdaptor policy, which queues the frames, to a stream channel, which hands them to
 * the frame callback on a worker thread. init() creates both, and the operations on them fail
 * until it has run. Presets and algorithm flags go to the policy, while the channel settings and
 * the frame callback are stored and given to the stream channel together. Frames enter through
 * pushFrame() only in the Started state; Pause() can be followed by Start(), close() cannot.
 */
#include "streamsvr/transport/TransportStrategy.h"

#include "netautoadaptor/Assistance.h"
#include "netautoadaptor/Clock.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {

using namespace NetAutoAdaptor;

namespace {

constexpr int kRefreshLevel = 2;

std::mutex globalMutex;
bool globalInitialised = false;
// Atomic, because strategies may be initialised on several threads at once, and init() does not
// take globalMutex.
std::atomic<int> lastChannelId = 0;

/// Stands in where the caller has no control of an encoder: it refuses every request.
class CEncConfig final : public IEncodeConfig {};

// Fields that a preset leaves out keep the defaults of NAAConfig. kDefault has no case of its own
// and takes all of them.
NAAConfig presetOf(const StreamStrategyOption& option)
{
    switch (option.optionStrategy) {
    case StreamStrategyOption::kFluency:
        return {.maxQueueDelay = 3000, .threshold = 1000};
    case StreamStrategyOption::kRealTime:
        return {.maxQueueDelay = 500, .maxDataLength = 2048, .threshold = 100, .statSlot = 50};
    case StreamStrategyOption::kQuickResume:
        return {.resumeSlot = 10000};
    case StreamStrategyOption::kCustom:
        // Filled by position, so this depends on the order of the first four members of NAAConfig.
        return {option.policy, option.maxQueueDelay, option.maxDataLength, option.threshold};
    default:
        return {};
    }
}

} // namespace

int CTransportStrategy::globalInit(int threadNum, int priority, int policy, int slotMs)
{
    const std::lock_guard lock(globalMutex);
    // The arguments of a repeated call are ignored, and it still returns 0.
    if (globalInitialised) {
        STREAMSVR_LOG_STATIC(Info, "globalInit>>>  naa thread has been init already! \n");
        return 0;
    }
    CAssistance::setSlot(slotMs);
    CAssistance::setThread(priority, policy);
    CAssistance::init(threadNum);
    globalInitialised = true;
    STREAMSVR_LOG_STATIC(Info, "naa thread init success. s_naa_thread_init[%d].\n", globalInitialised);
    return 0;
}

int CTransportStrategy::globalUninit()
{
    const std::lock_guard lock(globalMutex);
    // Clearing the flag lets a later globalInit() set the workers up again, with other values if
    // need be.
    globalInitialised = false;
    return CAssistance::uninit();
}

std::shared_ptr<CTransportStrategy> CTransportStrategy::createDefault(int algorithm)
{
    auto strategy = std::make_shared<CTransportStrategy>();
    if (strategy->init(SrcModeRT, HdlNone) < 0)
        return nullptr;
    StreamStrategyOption option;
    strategy->setTransStrategy(option);
    strategy->setAlgorithm(algorithm);
    return strategy;
}

CTransportStrategy::~CTransportStrategy()
{
    // The test spares a strategy that was never initialised the error log of close().
    if (m_channel)
        close();
}

int CTransportStrategy::init(int srcMode, int hdlPolicy, const UserInfo* user, std::shared_ptr<IEncodeConfig> encConfig)
{
    // A number is drawn even when the caller brings its own user, so the numbers in use may have
    // gaps.
    const UserInfo numbered{.channelId = ++lastChannelId, .uid = 1};
    m_policy =
        INAAPolicy::create(user ? *user : numbered, encConfig ? std::move(encConfig) : std::make_shared<CEncConfig>());
    m_channel = CStreamChannel::create(m_policy);

    const ChannelInfo info{
        .hdlPolicy = hdlPolicy, .srcMode = srcMode, .sendMode = hdlPolicy == HdlNone ? SendModeFast : SendModeNormal};
    STREAMSVR_LOG(Info, "chn_info.hdlPolicy=%d , chn_info.sendMode=%d\n", info.hdlPolicy, info.sendMode);
    // On the first init() there is no frame callback yet, so this just stores the settings until
    // setFrameCallback() passes them on.
    return setChannelStrategy(info);
}

// Reads m_channel without a lock, so init() must have returned before other threads use the
// strategy.
bool CTransportStrategy::isInitialised(const char* operation) const
{
    if (!m_channel)
        STREAMSVR_LOG(Error, "CTransportStrategy::%s>>> not initialized.\n", operation);
    return m_channel != nullptr;
}

int CTransportStrategy::setTransStrategy(StreamStrategyOption& option)
{
    if (!isInitialised(__func__))
        return -1;
    if (option.optionStrategy < StreamStrategyOption::kDefault ||
        option.optionStrategy > StreamStrategyOption::kCustom) {
        STREAMSVR_LOG(Error, "User option StreamStrategy is not define,optionStrategy:%d!\n", option.optionStrategy);
        option.optionStrategy = StreamStrategyOption::kDefault;
    }
    return configTransStrategy(presetOf(option));
}

int CTransportStrategy::configTransStrategy(const NAAConfig& config)
{
    return isInitialised(__func__) ? m_policy->config(config) : -1;
}

int CTransportStrategy::setChannelStrategy(const ChannelInfo& info)
{
    if (!isInitialised(__func__))
        return -1;
    const std::lock_guard lock(m_mutex);
    m_channelInfo = info;
    // The stream channel takes settings and callback in one call, so without a callback the
    // settings wait.
    return m_frameCallback ? m_channel->config(info, m_frameCallback) : 0;
}

int CTransportStrategy::setAlgorithm(int algorithm)
{
    if (!isInitialised(__func__))
        return -1;
    if (algorithm < 0) {
        STREAMSVR_LOG(Error, "CTransportStrategy::setAlgorithm>>> invalid parameter.\n");
        return -1;
    }
    if (algorithm == ALG_LGOP_REFI)
        m_policy->setAlgorithm(algorithm, kAlgorithmOn, kRefreshLevel);
    else
        m_policy->setAlgorithm(algorithm);
    return 0;
}

int CTransportStrategy::setFrameCallback(const FrameCallback& callback)
{
    if (!isInitialised(__func__))
        return -1;
    const std::lock_guard lock(m_mutex);
    const int result = m_channel->config(m_channelInfo, callback);
    // Kept only once accepted, so a refused callback does not replace the earlier one.
    if (result == 0)
        m_frameCallback = callback;
    return result;
}

int CTransportStrategy::Start()
{
    if (!isInitialised(__func__))
        return -1;
    const std::lock_guard lock(m_mutex);
    // Closed is tested first, as a closed strategy must not start again. The state changes after a
    // successful start, so pushFrame() goes on refusing if it fails.
    if (m_state == State::Closed || m_channel->start(m_channel) != 0)
        return -1;
    m_state = State::Started;
    return 0;
}

int CTransportStrategy::Pause()
{
    if (!isInitialised(__func__))
        return -1;
    const std::lock_guard lock(m_mutex);
    if (m_state != State::Started) {
        STREAMSVR_LOG(Error, "CTransportStrategy::Pause>>> channel is not start.\n");
        return -1;
    }
    // Set before the call, which may wait for the frame callback, so that pushFrame() turns frames
    // away in the meantime.
    m_state = State::Paused;
    return m_channel->pause();
}

int CTransportStrategy::close()
{
    if (!isInitialised(__func__))
        return -1;
    const std::lock_guard lock(m_mutex);
    // May run twice, as when the destructor follows an explicit close(); stop() is then called
    // again.
    m_state = State::Closed;
    return m_channel->stop();
}

int CTransportStrategy::resetbuffer()
{
    if (!isInitialised(__func__))
        return -1;
    // Does not take m_mutex or change the state, so a started strategy goes on accepting frames.
    m_policy->reset();
    STREAMSVR_LOG(Info, "resetbuffer \n");
    return 0;
}

int CTransportStrategy::pushFrame(const FramePtr& frame)
{
    if (!isInitialised(__func__))
        return -1;
    // Read without m_mutex, because the frame callback may push while close() holds that mutex and
    // waits for it. One read serves both tests. Idle is logged, while a paused or closed strategy
    // refuses silently.
    if (const State state = m_state; state != State::Started) {
        if (state == State::Idle)
            STREAMSVR_LOG(Error, "CTransportStrategy::pushFrame>>> channel is not start.\n");
        return -1;
    }
    // The frame must not be null, and it is changed in place, so the caller's frame shows the new
    // level and time.
    if (frame->getLevel() == 0)
        frame->setLevel(kKeyLevel);
    frame->setTime(static_cast<int64_t>(nowMs()));
    return m_policy->pushFrame(frame);
}

} // namespace Zarvo::StreamSvr
