#pragma once

#include "streamapp/multicast/RtspMulticastChannel.h"

namespace Zarvo::StreamApp {

/// Hands the server's sessions the one multicast channel of each stream. Any thread may call it.
class CRtspMulticastService {
public:
    using User = CRtspMulticastChannel::User;

    static CRtspMulticastService& instance();

    /// Makes `user` one of that channel's. Null when it can take no more.
    std::shared_ptr<CRtspMulticastChannel> getMediaSession(const std::string& sourceId, User* user);
    /// Once for each channel obtained. After the last user the channel is not handed out again, and it goes with its
    /// last holder.
    int delMediaSession(const std::string& sourceId, User* user);

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<CRtspMulticastChannel>> m_channels;
};

} // namespace Zarvo::StreamApp
