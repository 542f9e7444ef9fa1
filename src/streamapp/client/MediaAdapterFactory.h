#pragma once

#include "streamsvr/transport/MediaAdapter.h"

#include <mutex>
#include <set>
#include <string_view>

namespace Zarvo::StreamApp {

enum class MediaAdapterKind {
    Server = 0,     ///< ONVIF playback, for a URL that holds "cam/playback?token=".
    Encryption = 1, ///< The client's, for a URL that holds "encrypt".
};

/// Makes the adapter that a URL calls for, and owns it until its `destroy`. Any thread may call it.
class CMediaAdapterFactory {
public:
    static CMediaAdapterFactory& instance();

    /// Null when the URL calls for none of that kind.
    StreamSvr::IMediaAdapter* createMediaAdapter(std::string_view url, MediaAdapterKind kind);
    void destoryMediaAdapter(StreamSvr::IMediaAdapter* adapter);

private:
    std::mutex m_mutex;
    std::set<StreamSvr::IMediaAdapter*> m_adapters;
};

} // namespace Zarvo::StreamApp
