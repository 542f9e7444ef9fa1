#include "streamapp/client/StreamClientWrapper.h"

#include "streamapp/client/RtspClientWrapper.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamsvr/util/LogPrinter.h"

#include <cstring>

namespace Zarvo::StreamApp {

struct StreamClient {
    std::shared_ptr<CRtspClientWrapper> wrapper;
};

namespace {

using StreamSvr::SdpDirection;
using StreamSvr::SdpMediaType;

/// Runs `call` on a share of the wrapper, since a callback may destroy the handle before the call has returned.
template <typename Call>
int withWrapper(StreamClientHandle handle, Call call)
{
    if (!handle) {
        STREAM_LOG_STATIC(Error, "handler is null!\n");
        return -1;
    }
    const auto wrapper = handle->wrapper;
    if constexpr (std::is_void_v<decltype(call(*wrapper))>) {
        call(*wrapper);
        return 0;
    } else {
        return call(*wrapper);
    }
}

template <typename Call>
int withSession(StreamClientHandle handle, Call call)
{
    return withWrapper(handle, [&](const CRtspClientWrapper& wrapper) {
        const auto session = wrapper.session();
        return session ? call(*session) : -1;
    });
}

bool isGiven(const void* parameter)
{
    if (!parameter)
        STREAM_LOG_STATIC(Error, "param is null!\n");
    return parameter != nullptr;
}

ByteView viewOf(const void* data, int length)
{
    return data && length > 0 ? ByteView(static_cast<const uint8_t*>(data), static_cast<size_t>(length)) : ByteView();
}

StreamClientMediaKind kindOf(SdpMediaType type)
{
    switch (type) {
    case SdpMediaType::Video:
        return streamClientVideo;
    case SdpMediaType::Audio:
        return streamClientAudio;
    case SdpMediaType::Application:
        return streamClientApplication;
    default:
        return streamClientOtherMedia;
    }
}

StreamClientDirection directionOf(SdpDirection direction)
{
    switch (direction) {
    case SdpDirection::SendRecv:
        return streamClientSendRecv;
    case SdpDirection::RecvOnly:
        return streamClientRecvOnly;
    case SdpDirection::SendOnly:
        return streamClientSendOnly;
    default:
        return streamClientNoDirection;
    }
}

} // namespace

StreamClientHandle stream_client_create(const StreamClientCallbacks* callbacks, void* user)
{
    return isGiven(callbacks) ? new StreamClient{CRtspClientWrapper::create(*callbacks, user)} : nullptr;
}

int stream_client_set_user_agent(StreamClientHandle handle, const char* text)
{
    return withWrapper(handle, [&](CRtspClientWrapper& wrapper) { wrapper.setUserAgent(text ? text : ""); });
}

int stream_client_set_connect_type(StreamClientHandle handle, const char* text)
{
    return withWrapper(handle, [&](CRtspClientWrapper& wrapper) { wrapper.setConnectType(text ? text : ""); });
}

int stream_client_set_encrypt_info(StreamClientHandle handle, const void* record, int length)
{
    return withWrapper(handle, [&](CRtspClientWrapper& wrapper) { wrapper.setEncryptInfo(viewOf(record, length)); });
}

int stream_client_start(StreamClientHandle handle, const StreamClientStartInfo* info)
{
    return withWrapper(handle, [&](CRtspClientWrapper& wrapper) {
        if (!isGiven(info))
            return -1;
        const std::string url(info->url, ::strnlen(info->url, sizeof(info->url)));
        if (wrapper.start(info->transport, url, info->socket) == 0)
            return 0;
        STREAM_LOG_STATIC(Error, "start client failed! url: %s\n", maskSecrets(url).c_str());
        return -1;
    });
}

int stream_client_get_failure(StreamClientHandle handle, StreamClientFailure* out)
{
    return withWrapper(handle, [&](const CRtspClientWrapper& wrapper) {
        if (!isGiven(out))
            return -1;
        *out = wrapper.failure();
        return 0;
    });
}

int stream_client_get_media_count(StreamClientHandle handle)
{
    return withSession(handle, [](const CRtspClientSession& session) { return session.getMediaCount(); });
}

int stream_client_get_media_info(StreamClientHandle handle, int index, int out[2])
{
    return withSession(handle, [&](const CRtspClientSession& session) {
        if (!isGiven(out))
            return -1;
        const RtspMediaInfo media = session.getMediaInfo(index);
        out[0] = kindOf(media.type);
        out[1] = directionOf(media.direction);
        return 0;
    });
}

int stream_client_setup_media(StreamClientHandle handle, int index)
{
    return withSession(handle, [&](CRtspClientSession& session) { return session.setupMedia(index); });
}

int stream_client_play(StreamClientHandle handle, const StreamClientPlayInfo* play)
{
    return withWrapper(handle, [&](CRtspClientWrapper& wrapper) { return isGiven(play) ? wrapper.play(*play) : -1; });
}

void stream_client_pause(StreamClientHandle handle)
{
    withWrapper(handle, [](CRtspClientWrapper& wrapper) { wrapper.pause(); });
}

void stream_client_send_data(StreamClientHandle handle, const void* data, int length)
{
    withWrapper(handle, [&](CRtspClientWrapper& wrapper) { wrapper.sendData(viewOf(data, length)); });
}

int stream_client_stop(StreamClientHandle handle)
{
    return withWrapper(handle, [](CRtspClientWrapper& wrapper) { wrapper.Close(); });
}

void stream_client_destroy(StreamClientHandle handle)
{
    withWrapper(handle, [&](const CRtspClientWrapper&) { delete handle; });
}

} // namespace Zarvo::StreamApp
