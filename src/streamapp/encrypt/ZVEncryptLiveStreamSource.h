#pragma once

#include "streamapp/client/StreamClientEncryptInfo.h"
#include "streamapp/encrypt/StreamKeys.h"
#include "streamapp/source/LocalLiveStreamSource.h"
#include "streamapp/source/RemoteLiveStreamSource.h"

namespace Zarvo::StreamApp {

/// A live source whose key pictures are encrypted. Its SDP has the keys, under the pre-shared one, and asks for
/// encrypted talk. A change of the server's encryption setting is reported as an event; the keys stay.
/// `Source` says who may call it.
template <class Source>
class TZVEncryptLiveStreamSource final : public Source {
public:
    /// Null where `Source::create` would be.
    static std::shared_ptr<TZVEncryptLiveStreamSource> create(int channel, int subtype, const std::string& sourceId);
    ~TZVEncryptLiveStreamSource() override;

    /// Call it before `init`.
    void SetEncryptInfo(std::string_view psk) { m_keys.setPreSharedKey(psk); }

    int init(const StreamSvr::StreamEventProc& eventProc) override;
    int start(const StreamSvr::DataProc& frameProc) override;
    void deinit() override;
    std::vector<uint32_t> getSsrcList() override { return m_keys.ssrcs(); }

private:
    using SdpProgress = typename Source::SdpProgress;

    TZVEncryptLiveStreamSource(int channel, int subtype, std::string sourceId);

    SdpProgress initSdp(const StreamSvr::CMediaFrame& frame) override;
    void onEncryptionChange(const StreamClientEncryptInfo& setting);

    const std::string m_sourceId;
    CStreamKeys m_keys;
    bool m_observing = false;
};

using CZVEncryptLiveStreamSource = TZVEncryptLiveStreamSource<CLocalLiveStreamSource>;
using CZVEncryptRemoteLiveStreamSource = TZVEncryptLiveStreamSource<CRemoteLiveStreamSource>;

extern template class TZVEncryptLiveStreamSource<CLocalLiveStreamSource>;
extern template class TZVEncryptLiveStreamSource<CRemoteLiveStreamSource>;

} // namespace Zarvo::StreamApp
