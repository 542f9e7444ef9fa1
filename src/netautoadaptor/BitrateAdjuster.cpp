/*
 * Works out the next bitrate between m_min and m_max, by fixed ratios or in steps that depend on
 * the situation. update() sets the limits and must come first. increase() and decrease() only
 * write a proposal into the configuration; setCurrent() records it once the encoder has it.
 */
#include "netautoadaptor/BitrateAdjuster.h"

#include "netautoadaptor/Log.h"

#include <algorithm>

namespace Zarvo::NetAutoAdaptor {

namespace {

constexpr double kFixedIncrease = 1.1F;
constexpr double kFixedDecrease = 0.85F;

} // namespace

Adjustment CBitrateAdjuster::increase(int bandwidth, EncodeConfig& config)
{
    const int old = config.bitrate;
    if (old == m_max || m_max < m_current) {
        NAA_STREAM_LOG(Warn, "bitrate:%d, maximum already\n", old);
        return Adjustment::Impossible;
    }
    if (m_flags & ALG_FIXEDRATIO)
        return change(bandwidth, config, std::min(static_cast<int>(old * kFixedIncrease), m_max));

    // With limits of 500 and 4500 and a bitrate of 2500, the step is 80 + 400, which gives 2980,
    // and the next one 80 + 304. The fixed fiftieth keeps the steps from dying out near the top.
    int bitrate = old + (m_max - m_min) / 50 + (m_max - m_current) / 5;
    if (bitrate <= old)
        return Adjustment::Needless;
    // The first step stays within what the network was last seen to carry.
    if (m_lastCut > old)
        bitrate = std::min(bitrate, m_lastCut);
    return change(bandwidth, config, std::min(bitrate, m_max));
}

Adjustment CBitrateAdjuster::decrease(int bandwidth, EncodeConfig& config)
{
    const int old = config.bitrate;
    if (old == m_min) {
        NAA_STREAM_LOG(Warn, "bitrate:%d, minimally already\n", old);
        return Adjustment::Impossible;
    }
    if (m_flags & ALG_FIXEDRATIO)
        return change(bandwidth, config, std::max(static_cast<int>(old * kFixedDecrease), m_min));

    // A sixteenth is left as headroom, and a cut takes at least a tenth: from 4000, a bandwidth of
    // 3200 gives 3000, and one of 4000 gives 3600 rather than 3750.
    const int available = bandwidth * 15 / 16;
    if (available >= old)
        return Adjustment::Needless;
    m_lastCut = bandwidth;
    return change(bandwidth, config, std::max(std::min(old * 9 / 10, available), m_min));
}

Adjustment CBitrateAdjuster::change(int bandwidth, EncodeConfig& config, int bitrate) const
{
    NAA_STREAM_LOG(Info, "bandwidth:%d,min:%d,max:%d,oldBitrate:%d,newBitrate:%d\n", bandwidth, m_min, m_max,
                   config.bitrate, bitrate);
    config.bitrate = bitrate;
    return Adjustment::Made;
}

int CBitrateAdjuster::setCurrent(const EncodeConfig& config)
{
    m_current = config.bitrate;
    return 0;
}

int CBitrateAdjuster::update(const EncodeConfig& config, int min, int /*max*/)
{
    // The nominal bitrate is the ceiling, not the encoder's own maximum.
    m_max = config.bitrate;
    m_min = min;
    NAA_STREAM_DETAIL(Info, "m_max:%d,m_min:%d\n", m_max, m_min);
    return 0;
}

int CBitrateAdjuster::percent() const
{
    // The first test also covers the 0 before any change, the second a division by zero. 2500
    // between 500 and 4500 is 50.
    return m_current < m_min || m_max <= m_min ? 100 : (m_current - m_min) * 100 / (m_max - m_min);
}

} // namespace Zarvo::NetAutoAdaptor
