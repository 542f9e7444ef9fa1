#include "streamapp/config/ConfigItems.h"

#include "streamsvr/util/LogPrinter.h"

#include <algorithm>

namespace Zarvo::StreamApp {
namespace {

using Entries = std::vector<MulticastEntry>;

bool sameEntries(const char* name, const Entries& own, const Entries& other)
{
    if (own == other)
        return true;
    const auto index = static_cast<int>(std::ranges::mismatch(own, other).in1 - own.begin());
    STREAM_LOG_STATIC(Error, "%s[%d] != rhs.%s[%d]\n", name, index, name, index);
    return false;
}

/// The lists are of one length.
bool sameRtpEntries(const Entries& own, const Entries& other)
{
    const auto [a, b] = std::ranges::mismatch(own, other);
    if (a == own.end())
        return true;
    STREAM_LOG_STATIC(Error,
                      "m_rtp_multicast[i] != rhs.m_rtp_multicast[i], enable=%d, rhs.enable=%d  channel=%d, "
                      "rhs.channel=%d, streamType=%s, rhs.streamType=%s, localAddrType=%s, rhs.localAddrType=%s, "
                      "localAddr=%s, rhs.localAddr=%s, multicastAddr=%s, rhs.multicastAddr=%s, port=%d, rhs.port=%d, "
                      "ttl=%d, rhs.ttl=%d\n",
                      a->enable, b->enable, a->channel, b->channel, a->streamType.c_str(), b->streamType.c_str(),
                      a->localAddrType.c_str(), b->localAddrType.c_str(), a->localAddr.c_str(), b->localAddr.c_str(),
                      a->multicastAddr.c_str(), b->multicastAddr.c_str(), a->port, b->port, a->ttl, b->ttl);
    return false;
}

std::array<size_t, 3> videoCounts(const CMulticastConfig& config)
{
    return {config.m_rtp_multicast.size(), config.m_ts_multicast.size(), config.m_udp_multicast.size()};
}

} // namespace

bool CMulticastConfig::operator==(const CMulticastConfig& other) const
{
    if (const auto a = videoCounts(*this), b = videoCounts(other); a != b) {
        STREAM_LOG(Error, "rtp_size=%zu, rhs's=%zu, ts_size=%zu, rhs's=%zu, udp_size=%zu, rhs's=%zu.\n", a[0], b[0],
                   a[1], b[1], a[2], b[2]);
        return false;
    }
    return sameRtpEntries(m_rtp_multicast, other.m_rtp_multicast) &&
           sameEntries("m_ts_multicast", m_ts_multicast, other.m_ts_multicast) &&
           sameEntries("m_udp_multicast", m_udp_multicast, other.m_udp_multicast) &&
           sameEntries("m_rtp_multicast_audio", m_rtp_multicast_audio, other.m_rtp_multicast_audio);
}

} // namespace Zarvo::StreamApp
