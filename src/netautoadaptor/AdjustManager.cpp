/*
 * Turns a verdict on the network into an encoder setting in two steps. notifyAdjust() refreshes
 * the nominal configuration and the adjusters' limits, then leaves the request with the group.
 * adjust() takes the encoder's temporary configuration, lets step() change it through an adjuster
 * and hands the result back to the encoder. init() comes first: until it has set m_group, requests
 * are refused.
 */
#include "netautoadaptor/AdjustManager.h"

#include "netautoadaptor/GroupManager.h"
#include "netautoadaptor/Log.h"

#include <algorithm>

namespace Zarvo::NetAutoAdaptor {

namespace {

bool isUsable(const EncodeConfig& config)
{
    // A configuration with no frame rate and no setting above zero counts as none, and
    // updateConfig() then keeps the previous one.
    return config.frameRate > 0 || std::ranges::max(config.settings) > 0;
}

} // namespace

CAdjustManager::~CAdjustManager()
{
    if (m_group)
        CGroupManager::instance().leaveGroup(this, m_user.uid);
}

int CAdjustManager::init(const UserInfo& user, int policy, std::shared_ptr<IEncodeConfig> encConfig)
{
    m_user = user;
    m_encConfig = std::move(encConfig);
    // There are no adjusters yet, so this only stores the nominal configuration. They get their
    // limits from the updateConfig() in a later notifyAdjust() or resume().
    updateConfig();
    if (policy & kPolicyAdjustBitrate)
        m_adjusters.push_back(std::make_unique<CBitrateAdjuster>(user));
    CGroupManager::instance().joinGroup(this, user.uid);
    m_group = CGroupManager::instance().getGroup(user.uid);
    return 0;
}

int CAdjustManager::updateConfig()
{
    EncodeConfig config;
    if (m_encConfig->getConfig(m_user.channelId, m_user.streamType, config) == -1 || !isUsable(config))
        return -1;
    int min = 0;
    int max = 0;
    int result = m_encConfig->getBitrateRange(m_user.channelId, m_user.streamType, min, max);
    if (result != 0)
        NAA_STREAM_LOG(Error, "GetBitrateRange failed!\n");

    const std::lock_guard lock(m_mutex);
    m_config = config;
    // The results are joined bit by bit: -1 has every bit set, so a single -1 makes the whole
    // result -1.
    for (const auto& adjuster : m_adjusters)
        result |= adjuster->update(config, min, max);
    return result;
}

int CAdjustManager::notifyAdjust(int bandwidth, AdjustOp op)
{
    if (!m_group)
        return -1;
    if (updateConfig() == -1) {
        NAA_STREAM_LOG(Error, "update config failed!\n");
        return -1;
    }
    NAA_STREAM_LOG(Info, "bandwidth:%d,op:%d\n", bandwidth, static_cast<int>(op));
    return m_group->request(this, {op, bandwidth});
}

int CAdjustManager::resume()
{
    if (!m_group)
        return -1;
    m_group->request(this, {AdjustOp::Cancel});
    if (updateConfig() < 0)
        return -1;
    // A copy, so that m_mutex is free again before the encoder is called.
    const EncodeConfig config = nominal();
    NAA_STREAM_LOG(Info, "resume bitrate:%d\n", config.bitrate);
    return m_encConfig->setConfig(m_user.channelId, m_user.streamType, config);
}

int CAdjustManager::adjust(const AdjustRequest& request)
{
    EncodeConfig config;
    if (m_encConfig->getTmpConfig(m_user.channelId, m_user.streamType, config) != 0) {
        NAA_STREAM_LOG(Error, "getTmpConfig failed\n");
        return -1;
    }
    if (request.op == AdjustOp::Resume)
        resume();
    if (!step(request, config))
        return -1;
    if (const int error = m_encConfig->setConfig(m_user.channelId, m_user.streamType, config))
        return error;

    const std::lock_guard lock(m_mutex);
    // Done only after the encoder has accepted the configuration, so that a refused bitrate never
    // counts as the current one.
    for (const auto& adjuster : m_adjusters)
        adjuster->setCurrent(config);
    return 0;
}

/// What was given up last comes back first.
bool CAdjustManager::step(const AdjustRequest& request, EncodeConfig& config)
{
    // The search stops at the first adjuster that answers Made, so a request is met by one
    // adjuster at most; Needless and Impossible pass it on to the next.
    const auto raises = [&](const auto& each) { return each->increase(request.bandwidth, config) == Adjustment::Made; };
    const auto lowers = [&](const auto& each) { return each->decrease(request.bandwidth, config) == Adjustment::Made; };
    const std::lock_guard lock(m_mutex);
    if (request.op == AdjustOp::Increase)
        return std::any_of(m_adjusters.rbegin(), m_adjusters.rend(), raises);
    return request.op == AdjustOp::Decrease && std::ranges::any_of(m_adjusters, lowers);
}

EncodeConfig CAdjustManager::nominal() const
{
    const std::lock_guard lock(m_mutex);
    return m_config;
}

int CAdjustManager::getBitrate() const
{
    return nominal().bitrate;
}

int CAdjustManager::getPercent() const
{
    const std::lock_guard lock(m_mutex);
    // The first adjuster speaks for all. Without one nothing is ever cut, hence 100.
    return m_adjusters.empty() ? 100 : m_adjusters.front()->percent();
}

int CAdjustManager::setResumeDelay(uint64_t ms)
{
    if (m_group)
        m_group->setResumeDelay(ms);
    return 0;
}

int CAdjustManager::setAlgorithm(int flags, int state)
{
    // Has an effect only after init(), which provides both the group and the adjusters.
    if (m_group)
        m_group->setFlags(flags, state);
    const std::lock_guard lock(m_mutex);
    for (const auto& adjuster : m_adjusters)
        adjuster->setAlgorithm(flags, state);
    return 0;
}

} // namespace Zarvo::NetAutoAdaptor
