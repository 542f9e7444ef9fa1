/*
 * Chooses an adapter by kind and URL, and keeps a set of those it has handed out. An adapter
 * enters the set when it is made and leaves it just before it is deleted, so the set decides
 * whether a pointer may be deleted. The mutex guards only the set, not the making or deleting of
 * adapters.
 */
#include "streamapp/client/MediaAdapterFactory.h"

#include "infra/Immortal.h"
#include "infra/component/Component.h"
#include "streamapp/client/ClientEncryptCreater.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/transport/OnvifFilePlaybackMediaAdapter.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using StreamSvr::IMediaAdapter;

namespace {

// Without a registered creator the result is null, which `createMediaAdapter` passes on to its
// caller.
IMediaAdapter* createEncryptionAdapter()
{
    if (const auto creator = Component::createComponentObject<IClientEncryptCreater>())
        return creator->createMikeyAdapter();
    STREAM_LOG_STATIC(Info, "Component::createComponentObject<IClientEncryptCreater> fail! \n");
    return nullptr;
}

IMediaAdapter* createPlaybackAdapter(CMediaAdapterFactory& owner)
{
    // The adapter receives the function and the owner through which it can be given back, so that
    // its deletion also goes through the set.
    auto* adapter = new StreamSvr::COnvifFilePlaybackMediaAdapter({&CMediaAdapterFactory::destoryMediaAdapter, &owner});
    STREAM_LOG_STATIC(Info, "COnvifFilePlaybackMediaAdapter create! p=%p \n", static_cast<void*>(adapter));
    return adapter;
}

} // namespace

CMediaAdapterFactory& CMediaAdapterFactory::instance()
{
    return Infra::immortal<CMediaAdapterFactory>();
}

IMediaAdapter* CMediaAdapterFactory::createMediaAdapter(std::string_view url, MediaAdapterKind kind)
{
    IMediaAdapter* adapter = nullptr;
    // Kind and URL must both fit: a URL with "encrypt" gets no encryption adapter when the kind is
    // Server.
    if (kind == MediaAdapterKind::Encryption && contains(url, "encrypt"))
        adapter = createEncryptionAdapter();
    else if (kind == MediaAdapterKind::Server && contains(url, "cam/playback?token="))
        adapter = createPlaybackAdapter(*this);
    if (adapter) {
        const std::lock_guard lock(m_mutex);
        m_adapters.insert(adapter);
    }
    return adapter;
}

void CMediaAdapterFactory::destoryMediaAdapter(IMediaAdapter* adapter)
{
    STREAM_LOG(Info, "CMediaAdapterFactory::destoryMediaAdapter\n");
    std::unique_lock lock(m_mutex);
    // If two calls bring the same pointer, only the one that erases it deletes it.
    const bool known = m_adapters.erase(adapter) > 0;
    // Released before the delete, so that a destructor that comes back to this factory does not
    // lock the mutex twice.
    lock.unlock();
    if (known)
        delete adapter;
    else if (!adapter)
        STREAM_LOG(Error, "Invalid parameter\n");
    else
        STREAM_LOG(Warn, "destoryMediaAdapter failed, can't find this adapter[%p]\n", static_cast<void*>(adapter));
}

} // namespace Zarvo::StreamApp
