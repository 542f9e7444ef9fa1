/*
 * Decides, as frames are pushed, whether a stream is congested, and answers by dropping queued
 * frames, asking the adjuster for another bitrate, or both. pushFrame queues the frame, then judge
 * measures the delay, waits for the slot to end, grades the delay and acts on the grade. popFrame
 * feeds the output meter, whose rate is what the adjuster is told. Both ends share m_measured and
 * m_config under one mutex, which is not recursive, so a procedure called under it must not call a
 * locking method, except a push procedure between enter() and leave().
 */
#include "netautoadaptor/NAAPolicyImp.h"

#include "infra/Assert.h"
#include "netautoadaptor/Clock.h"
#include "netautoadaptor/Log.h"

#include <algorithm>
#include <climits>

namespace Zarvo::NetAutoAdaptor {

namespace {

constexpr uint64_t kRatePeriodMs = 2000;
constexpr uint64_t kDropLogPeriodMs = 5000;
constexpr int kAdjusterAlgorithms = ALG_SLOWRESUME | ALG_FORCESYNC | ALG_FIXEDRATIO;
constexpr int kListAlgorithms = ALG_DROPALL | ALG_SVC | ALG_LGOP_REFI;

int maxBytesOf(const NAAConfig& config)
{
    // The clamp keeps the product within int: the largest factor, 2097151, gives 2147482624 bytes,
    // and a negative limit becomes 0.
    return std::clamp(config.maxDataLength, 0, INT_MAX / 1024) * 1024;
}

/// One for each push, because another thread may push while the lock is given up.
class CLockHelper final : public INAAPolicy::ILockHelper {
public:
    explicit CLockHelper(std::unique_lock<std::mutex>& lock) : m_lock(lock) {}

    // Gives up the policy's lock, so it comes first; calls are paired and do not nest.
    void enter() override
    {
        INFRA_ASSERT(++m_flag == 1);
        m_lock.unlock();
    }

    // Takes the lock back. It must run before the push procedure returns, because pushFrame then
    // goes on to use guarded state.
    void leave() override
    {
        INFRA_ASSERT(--m_flag == 0);
        m_lock.lock();
    }

private:
    // This lock lives on pushFrame's stack, so the helper must not be kept beyond the call.
    std::unique_lock<std::mutex>& m_lock;
    int m_flag = 0;
};

} // namespace

std::shared_ptr<INAAPolicy> INAAPolicy::create(const UserInfo& user, std::shared_ptr<IEncodeConfig> encConfig)
{
    return std::make_shared<CNAAPolicyImp>(user, std::move(encConfig));
}

// m_frames is sized from the default m_config, which works because m_config is declared, and so
// initialised, before it.
CNAAPolicyImp::CNAAPolicyImp(const UserInfo& user, std::shared_ptr<IEncodeConfig> encConfig)
    : m_user(user), m_encConfig(std::move(encConfig)), m_frames(maxBytesOf(m_config), user)
{
    EncodeConfig encoder;
    // Without a usable answer m_fps keeps its initial 25 until slotEnded has measured a rate.
    if (m_encConfig && m_encConfig->getConfig(user.channelId, user.streamType, encoder) == 0 && encoder.frameRate > 0)
        m_fps = encoder.frameRate;
}

bool CNAAPolicyImp::isValid(const NAAConfig& config) const
{
    if (config.policy & ~(kPolicyAdjustBitrate | kPolicyDropFrames)) {
        NAA_STREAM_LOG(Error, "Unsupported policy %#x!\n", config.policy);
        return false;
    }
    // Doubled in 64 bits, so a large threshold cannot overflow. A threshold of 400 needs a maximum
    // of at least 800.
    if (config.maxQueueDelay < int64_t{2} * config.threshold) {
        NAA_STREAM_LOG(Error, "Invalid threshold:%d, maxQueueDelay:%d\n", config.threshold, config.maxQueueDelay);
        return false;
    }
    return true;
}

int CNAAPolicyImp::config(const NAAConfig& config)
{
    const bool adjusts = config.policy & kPolicyAdjustBitrate;
    // Checked before anything changes, so a refused configuration leaves the old one in force.
    if (!isValid(config) || (adjusts && !m_encConfig))
        return -1;

    // It ends after the lock is gone, since it waits for the encoder.
    std::unique_ptr<CAdjustManager> retired;
    const std::lock_guard lock(m_mutex);
    if (!adjusts) {
        retired = std::move(m_adjuster);
    } else if (!m_adjuster) {
        m_adjuster = createByName<CAdjustManager>();
        INFRA_ASSERT(m_adjuster);
        m_adjuster->init(m_user, config.policy, m_encConfig);
    }
    if (config.maxDataLength != m_config.maxDataLength)
        m_frames.setQueue(maxBytesOf(config));
    // Assigned after the comparison above, which needs the old limit.
    m_config = config;
    NAA_STREAM_DETAIL(Info, "After set:policy:%0X,maxQueueSize:%d,maxDataLength:%d,threshold:%d,statSlot:%d\n",
                      config.policy, config.maxQueueDelay, config.maxDataLength, config.threshold, config.statSlot);
    return 0;
}

int CNAAPolicyImp::pushFrame(const FramePtr& frame)
{
    // These are read before the frame is queued, because from then on it belongs to the sending
    // thread.
    const int length = frame->getLength();
    const bool priority = frame->getLevel() == kPriorityLevel;
    const auto now = static_cast<uint64_t>(frame->getTime());

    std::unique_lock lock(m_mutex);
    // Frames that are refused below count too: the input rate is what the stream offers, not what
    // gets through.
    m_measured.inMeter.add(length);
    if (m_frames.full(length)) {
        // Without permission to drop, a full queue refuses the frame; no push procedure runs and
        // the delay is not judged.
        if (!(m_config.policy & kPolicyDropFrames))
            return -1;
        m_frames.clearLength(length, priority);
        NAA_STREAM_LOG(Warn, "clearLength drop frame happened!\n");
    }
    const int result = m_frames.pushFrame(frame);
    // A copy, because it may be removed while it has given up the lock.
    if (const PushProc proc = m_pushProc) {
        CLockHelper helper(lock);
        proc(frame, helper, m_user);
    }
    // Tested only now, since another thread may have called config() while the push procedure had
    // given up the lock.
    if (m_config.policy != 0)
        judge(now, priority);
    return result;
}

// Needs the lock. The previous slot's level stays in m_measured until the end, because gradeDelay
// and requestBitrate compare the new one with it.
void CNAAPolicyImp::judge(uint64_t now, bool priorityFrame)
{
    const int64_t delay = measureDelay(now, priorityFrame);
    if (!slotEnded(now, delay, priorityFrame))
        return;

    const int level = gradeDelay(delay);
    // An unchanged level from 1 to 3 asks for nothing. Level 0 is passed on in every slot so that
    // a long calm can raise the bitrate, and the worst level so that cuts go on.
    if (m_adjuster && (level != m_measured.delayLevel || level == 0 || level == kWorstDelayLevel))
        requestBitrate(level, now, delay);
    if (m_config.policy & kPolicyDropFrames) {
        // At the default bounds and 25 frames per second, 1700 ms is level 4: ALG_SVC aims at 1200
        // ms and drops 12 frames, ALG_DROPALL aims at 0 and drops 42, and without either the aim
        // is 400 ms, 32 frames. The two algorithms act from level 3 on, and ALG_SVC goes first if
        // both are set.
        if (m_algorithms & ALG_SVC && level > 2)
            dropFrames(delay, delayBound(2), now);
        else if (m_algorithms & ALG_DROPALL && level > 2)
            dropFrames(delay, 0, now);
        else if (level == kWorstDelayLevel)
            dropFrames(delay, delayBound(0), now);
    }
    m_measured.delayLevel = level;
}

int64_t CNAAPolicyImp::measureDelay(uint64_t now, bool priorityFrame)
{
    // Only the queue's own share is capped. Extra delay comes on top, so 2000 and 500 give 2500,
    // beyond maxQueueDelay.
    const int64_t queued = std::min<int64_t>(static_cast<int64_t>(m_frames.delay(now)), m_config.maxQueueDelay);
    if (!m_delayProc || priorityFrame)
        return queued;
    // m_delayInfo is kept between calls, so a procedure that leaves it untouched repeats its last
    // answer.
    m_delayProc(m_userData, m_delayInfo);
    return queued + std::max(m_delayInfo.extraDelayMs, 0);
}

/// Starts the next slot if so, and keeps the frame rate and the bitrates up to date.
bool CNAAPolicyImp::slotEnded(uint64_t now, int64_t delay, bool priorityFrame)
{
    Measured& measured = m_measured;
    // Both zero means that nothing has been measured yet. A time before the slot's start also
    // begins a new slot, because the unsigned subtraction below would wrap.
    if ((measured.slotStart == 0 && measured.lastAdjust == 0) || now < measured.slotStart)
        measured.slotStart = measured.lastAdjust = now;
    if (!priorityFrame)
        ++measured.frameCount;
    const uint64_t elapsed = now - measured.slotStart;
    // Once the delay reaches the threshold a slot is half as long, 50 ms instead of 100 by
    // default, so congestion is judged more often.
    if (static_cast<int64_t>(elapsed) < (delay >= delayBound(0) ? m_config.statSlot / 2 : m_config.statSlot))
        return false;

    measured.slotStart = now;
    measured.elapsedSum += elapsed;
    // Rates cover at least 2000 ms of ended slots, not a single slot: 50 frames in 2000 ms make 25
    // per second. Priority frames are not in that count.
    if (measured.elapsedSum >= kRatePeriodMs) {
        m_fps = static_cast<int>(static_cast<uint64_t>(measured.frameCount) * 1000 / measured.elapsedSum);
        measured.frameCount = 0;
        measured.elapsedSum = 0;
        measured.outBitrate = measured.outMeter.rate(now);
        measured.inBitrate = measured.inMeter.rate(now);
        NAA_STREAM_DETAIL(Info, "bitrate:%d,bandwidth:%dKbps\n", measured.inBitrate, measured.outBitrate);
    }
    return true;
}

/// The longest delay of a level.
int64_t CNAAPolicyImp::delayBound(int level) const
{
    // The defaults, 400 and 2000, give a step of 400 and the bounds 400, 800, 1200, 1600 and 2000.
    // The last is returned directly because the division may leave a remainder: with a maximum of
    // 2003 the steps would end at 2000.
    const int64_t step = (int64_t{m_config.maxQueueDelay} - m_config.threshold) / kWorstDelayLevel;
    return level == kWorstDelayLevel ? m_config.maxQueueDelay : m_config.threshold + level * step;
}

/// The level rises at once, and falls by one in a slot.
int CNAAPolicyImp::gradeDelay(int64_t delay) const
{
    int level = 0;
    // By the default bounds 1000 ms exceeds 400 and 800 but not 1200, which makes level 2;
    // anything over 1600 ms is level 4.
    while (level < kWorstDelayLevel && delay > delayBound(level))
        ++level;
    // After level 4 a delay of 100 ms still grades as 3, then 2, 1 and 0 in the following slots.
    level = std::max(level, m_measured.delayLevel - 1);
    NAA_STREAM_DETAIL(Info, "delay:%lld,oldLevel:%d,newLevel:%d\n", static_cast<long long>(delay),
                      m_measured.delayLevel, level);
    return level;
}

void CNAAPolicyImp::requestBitrate(int newLevel, uint64_t now, int64_t delay)
{
    // At level 0 a delay from half the threshold up to the threshold changes nothing, which leaves
    // a gap between raising and cutting.
    if (newLevel == 0 && delay < m_config.threshold / 2) {
        // lastAdjust is set by cuts, by raises and by the first judged frame, so the calm is
        // counted from the latest of these.
        if (static_cast<int64_t>(now - m_measured.lastAdjust) <= m_config.resumeSlot)
            return;
        m_measured.lastAdjust = now;
        m_adjuster->notifyAdjust(m_measured.outBitrate, AdjustOp::Increase);
    } else if (newLevel > m_measured.delayLevel || newLevel == kWorstDelayLevel) {
        // A rising level is answered once; the worst level cuts again in each slot, and every cut
        // restarts the wait for a raise.
        m_measured.lastAdjust = now;
        m_adjuster->notifyAdjust(m_measured.outBitrate, AdjustOp::Decrease);
        if (m_algorithms & ALG_SLOWRESUME)
            m_adjuster->setResumeDelay(static_cast<uint64_t>(m_config.resumeSlot / 2));
    }
}

void CNAAPolicyImp::dropFrames(int64_t delay, int64_t target, uint64_t now)
{
    // The level falls more slowly than the delay, so it can still be high when the queue has
    // recovered. Then nothing is dropped, unless ALG_DROPALL is on.
    if (delay <= delayBound(0) && !(m_algorithms & ALG_DROPALL))
        return;
    // Converts excess delay to frames at the measured rate, rounding down: 30 ms at 25 frames per
    // second is no frame.
    if (const auto excess = static_cast<int>((delay - target) * m_fps / 1000); excess > 0) {
        m_frames.dropFrame(excess);
        ++m_measured.dropEvents;
    }
    // dropEvents counts rounds of dropping, not frames. Rounds within the log period add up and
    // are reported together by a later call.
    if (m_measured.dropEvents > 0 && now - m_measured.dropLogTime > kDropLogPeriodMs) {
        NAA_STREAM_LOG(Warn, "drop frame happened %d times!\n", m_measured.dropEvents);
        m_measured.dropLogTime = now;
        m_measured.dropEvents = 0;
    }
}

int CNAAPolicyImp::popFrame(FramePtr& frame)
{
    const std::lock_guard lock(m_mutex);
    // Frames from the procedure bypass the output meter and the statistics.
    if (m_popProc) {
        const int ret = m_popProc(frame);
        INFRA_ASSERT(ret < 0 || frame.get() != NULL);
        return ret;
    }
    if (m_frames.popFrame(frame) != 0)
        return -1;
    m_measured.outMeter.add(frame->getLength());
    if (switches.opened)
        report(*frame);
    return 0;
}

void CNAAPolicyImp::report(const IMediaFrame& leaving)
{
    // Called for the sample it records as well as for the answer, so it must run for each frame,
    // not just when a report is wanted.
    if (!m_statistics.add(static_cast<uint64_t>(leaving.getTime()), m_measured.inBitrate, m_measured.outBitrate))
        return;
    const CPolicyStatistics::Subject subject{m_user, m_fps, m_algorithms};
    m_statistics.print(subject);
    m_frames.dump();
    if (switches.debug)
        CPolicyStatistics::printDebug(subject, delayBound(m_measured.delayLevel), m_measured.delayLevel);
}

void CNAAPolicyImp::reset()
{
    const std::lock_guard lock(m_mutex);
    if (m_adjuster)
        m_adjuster->resume();
    m_frames.clear();
    // Zeroes slotStart and lastAdjust, so the next judged frame starts a new slot and a new calm.
    // Configuration, algorithms, procedures and m_fps stay.
    m_measured = {};
}

int CNAAPolicyImp::setAlgorithm(int flags, int state, std::optional<int> param)
{
    if (state != kAlgorithmOn && state != kAlgorithmOff) {
        NAA_STREAM_LOG(Error, "setAlgorithm state error,state:%d\n", state);
        return -1;
    }
    const std::lock_guard lock(m_mutex);
    // Kept here as well as being passed on, because judge, dropFrames and requestBitrate test
    // these flags themselves.
    m_algorithms = switchedFlags(m_algorithms, flags, state);
    NAA_STREAM_DETAIL(Info, "setAlgorithm:%s,state:%s\n", algorithmNames(flags).c_str(),
                      state == kAlgorithmOn ? "OPEN" : "CLOSE");
    if (m_adjuster && flags & kAdjusterAlgorithms)
        return m_adjuster->setAlgorithm(flags, state);
    return flags & kListAlgorithms ? m_frames.setAlgorithm(flags, state, param) : 0;
}

void CNAAPolicyImp::setAlgorithm(int flags)
{
    const std::lock_guard lock(m_mutex);
    // Only adds flags; removing them takes the form with a state.
    m_algorithms |= flags;
    if (m_adjuster)
        m_adjuster->setAlgorithm(flags & kAdjusterAlgorithms, kAlgorithmOn);
    m_frames.setAlgorithm(flags & ALG_SVC, kAlgorithmOn, std::nullopt);
    if (flags & ALG_LGOP_REFI)
        NAA_STREAM_LOG(Error, "setAlgorithm ALG_LGOP_REFI error\n");
    else
        NAA_STREAM_DETAIL(Info, "setAlgorithm:%s\n", algorithmNames(flags).c_str());
}

void CNAAPolicyImp::setShieldLevel(int level)
{
    NAA_STREAM_DETAIL(Info, "setShieldLevel level:%d\n", level);
    const std::lock_guard lock(m_mutex);
    m_frames.shield(level);
}

int CNAAPolicyImp::setPushProc(const PushProc& proc)
{
    const std::lock_guard lock(m_mutex);
    if (proc && m_pushProc)
        return -1;
    m_pushProc = proc;
    return 0;
}

void CNAAPolicyImp::setPopProc(const PopProc& proc)
{
    const std::lock_guard lock(m_mutex);
    m_popProc = proc;
}

void CNAAPolicyImp::setDelayProc(const DelayProc& proc)
{
    const std::lock_guard lock(m_mutex);
    m_delayProc = proc;
}

int CNAAPolicyImp::frontFrame(FramePtr& frame) const
{
    const std::lock_guard lock(m_mutex);
    return m_frames.front(frame);
}

int CNAAPolicyImp::getFrameCount(int level) const
{
    const std::lock_guard lock(m_mutex);
    return m_frames.count(level);
}

bool CNAAPolicyImp::mayPop() const
{
    const std::lock_guard lock(m_mutex);
    // Level 0 counts the frames of all levels.
    return m_popProc || m_frames.count(0) > 0;
}

int CNAAPolicyImp::getFrameLength(int level) const
{
    const std::lock_guard lock(m_mutex);
    return m_frames.length(level);
}

uint64_t CNAAPolicyImp::getDelay() const
{
    const std::lock_guard lock(m_mutex);
    // Uses the present time, so it keeps growing while nothing is pushed; judge uses the pushed
    // frame's time instead.
    return m_frames.delay(nowMs());
}

void CNAAPolicyImp::getBitrate(int& inBitrate, int& outBitrate) const
{
    const std::lock_guard lock(m_mutex);
    inBitrate = m_measured.inBitrate;
    outBitrate = m_measured.outBitrate;
}

NAAConfig CNAAPolicyImp::getConfig() const
{
    const std::lock_guard lock(m_mutex);
    return m_config;
}

void CNAAPolicyImp::dump() const
{
    NAA_LOG(Info, "Version [%d.%d.%d.%s] compiled date :%s\n", 1, 1, 1, kRevision, kBuildDate);
}

} // namespace Zarvo::NetAutoAdaptor
