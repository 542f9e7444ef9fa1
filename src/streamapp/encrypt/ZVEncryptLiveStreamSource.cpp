#include "streamapp/encrypt/ZVEncryptLiveStreamSource.h"

#include "infra/Text.h"
#include "streamapp/encrypt/ZVEncryptHelper.h"
#include "streamapp/server/RtspServiceLoader.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using namespace StreamSvr;

template <class Source>
auto TZVEncryptLiveStreamSource<Source>::create(int channel, int subtype, const std::string& sourceId)
    -> std::shared_ptr<TZVEncryptLiveStreamSource>
{
    if (!Source::checkStream(channel, subtype))
        return nullptr;
    return std::shared_ptr<TZVEncryptLiveStreamSource>(new TZVEncryptLiveStreamSource(channel, subtype, sourceId));
}

template <class Source>
TZVEncryptLiveStreamSource<Source>::TZVEncryptLiveStreamSource(int channel, int subtype, std::string sourceId)
    : Source(channel, subtype),
      m_sourceId(std::move(sourceId)),
      m_keys(kMaxMediaCount, Infra::formatString("<channel:%d, subtype:%d>", this->m_channel, subtype))
{
    constexpr bool kLocal = std::is_same_v<Source, CLocalLiveStreamSource>;
    if constexpr (kLocal)
        this->m_encrypted = true;
    STREAM_LOG(Info, "create encrypt %slive streamsource: channel:%d, subtype:%d\n", kLocal ? "" : "remote ", channel,
               subtype);
}

template <class Source>
TZVEncryptLiveStreamSource<Source>::~TZVEncryptLiveStreamSource()
{
    deinit();
    STREAM_LOG(Info, "destroy encrypt live streamsource: channel:%d, subtype:%d\n", this->m_channel, this->m_subtype);
}

template <class Source>
int TZVEncryptLiveStreamSource<Source>::init(const StreamEventProc& eventProc)
{
    const int result =
        CRtspServiceLoader::instance().attachConfig({&TZVEncryptLiveStreamSource::onEncryptionChange, this});
    m_observing = result >= 0;
    if (!m_observing)
        STREAM_LOG(Error, "attachConfig RtspSvrConfigKRVBEncrypt error, ret=%d \n", result);
    return Source::init(eventProc);
}

template <class Source>
int TZVEncryptLiveStreamSource<Source>::start(const DataProc& frameProc)
{
    if (const std::lock_guard lock(this->m_mutex); !m_keys.ready()) {
        STREAM_LOG(Error, "<channel:%d, subtype:%d> generateTEK failed!\n", this->m_channel, this->m_subtype);
        return -1;
    }
    const auto encrypt = [this, frameProc](int track, const CMediaFrame& frame) {
        m_keys.deliver(track, frame, frameProc);
    };
    if (Source::start(encrypt) == 0)
        return 0;
    STREAM_LOG(Error, "<channel:%d, subtype:%d> CLocalLiveStreamSource::start error! \n", this->m_channel,
               this->m_subtype);
    return -1;
}

template <class Source>
void TZVEncryptLiveStreamSource<Source>::deinit()
{
    if (std::exchange(m_observing, false))
        CRtspServiceLoader::instance().detachConfig({&TZVEncryptLiveStreamSource::onEncryptionChange, this});
    Source::deinit();
}

template <class Source>
auto TZVEncryptLiveStreamSource<Source>::initSdp(const CMediaFrame& frame) -> SdpProgress
{
    if (const SdpProgress progress = Source::initSdp(frame); progress != SdpProgress::Built)
        return progress;
    this->m_sdp.addSessionAttribute("audio-encrypt", "supported");
    const bool keyed = m_keys.addToSdp(this->m_sdp);
    STREAM_LOG(Info, "%s\n", this->m_sdp.getSdp().c_str());
    if (!keyed)
        return SdpProgress::Failed;
    // By `start`, a client may be talking already, and its sink have taken the key of an earlier source.
    ZVEncryptHelper::instance().setTek(m_sourceId, m_keys.tek(kTrackBackAudio));
    return SdpProgress::Built;
}

template <class Source>
void TZVEncryptLiveStreamSource<Source>::onEncryptionChange(const StreamClientEncryptInfo& /*setting*/)
{
    STREAM_LOG(Info, "encrypt config changed\n");
    std::unique_lock lock(this->m_mutex);
    this->queueEvent(streamEventEncryptionChange);
    this->raiseQueuedEvents(lock);
}

template class TZVEncryptLiveStreamSource<CLocalLiveStreamSource>;
template class TZVEncryptLiveStreamSource<CRemoteLiveStreamSource>;

} // namespace Zarvo::StreamApp
