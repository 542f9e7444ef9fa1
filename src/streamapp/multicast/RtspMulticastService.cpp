#include "streamapp/multicast/RtspMulticastService.h"

#include "infra/Immortal.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

CRtspMulticastService& CRtspMulticastService::instance()
{
    return Infra::immortal<CRtspMulticastService>();
}

std::shared_ptr<CRtspMulticastChannel> CRtspMulticastService::getMediaSession(const std::string& sourceId, User* user)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_channels.find(sourceId);
    auto channel = entry != m_channels.end() ? entry->second : std::make_shared<CRtspMulticastChannel>();
    if (channel->addUser(user) < 0)
        return nullptr;
    m_channels.emplace(sourceId, channel);
    return channel;
}

int CRtspMulticastService::delMediaSession(const std::string& sourceId, User* user)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_channels.find(sourceId);
    const int users = entry != m_channels.end() ? entry->second->delUser(user) : -1;
    if (users >= 0)
        entry->second->stopMedia(StreamSvr::kAllMedia);
    if (users == 0) {
        STREAM_LOG(Info, "add to map, invalid multicastchannel ID:%s\n", maskSecrets(sourceId).c_str());
        m_channels.erase(entry);
    }
    return 0;
}

} // namespace Zarvo::StreamApp
