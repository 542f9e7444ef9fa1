#pragma once

#include "infra/component/ComPtr.h"
#include "streamapp/config/ConfigSupplier.h"
#include "streamapp/device/StreamSource.h"
#include "streamapp/source/StreamSource.h"
#include "streamsvr/media/CallGate.h"
#include "streamsvr/media/StreamSource.h"

namespace Zarvo::StreamApp {

/// A channel that the device relays from another. The documents "RemoteChannel" and "RemoteDevice" say which; a stream
/// component pulls it, and the SDP is built from its first frames. It reports the loss of the stream and never
/// reconnects.
///
/// Frames come on the component's thread. Any thread may call it, as `IStreamSourceBase` describes. It does not start
/// again after `stop`.
class CRemoteLiveStreamSource : public StreamSvr::ILiveStreamSource, public CStreamSource {
public:
    /// `channel` counts the relayed channels from 1. Null for one below that.
    static std::shared_ptr<CRemoteLiveStreamSource> create(int channel, int subtype);
    ~CRemoteLiveStreamSource() override;

    /// The channel, from 1, by which a device without inputs is asked for the stream. Call it before `init`.
    int SetChannelNo(int channelNo);

    int init(const StreamSvr::StreamEventProc& eventProc) override;
    int start(const StreamSvr::DataProc& frameProc) override;
    void stop() override;
    void deinit() override;
    int setIFrame() override;
    int enableMedia(int mediaIndex) override;
    int disableMedia(int mediaIndex) override;
    StreamSvr::SessionPacketType getPacketType() override { return StreamSvr::SessionPacketType::Zvav; }

protected:
    /// The arguments must pass `checkStream`.
    CRemoteLiveStreamSource(int channel, int subtype);
    static bool checkStream(int channel, int subtype);

    /// Learns from a frame, and builds the SDP once no more media are expected. Called with `m_mutex` held.
    virtual SdpProgress initSdp(const StreamSvr::CMediaFrame& frame);

    const int m_channel; ///< From 0.
    const int m_subtype;

private:
    using StreamPtr = Component::TComPtr<Stream::IStreamSource>;

    struct InitInfo {
        int videoWait = 60; ///< Pictures after which no audio is expected any more.
        int audioWait = 30;
        int videoCount = 0;
        int audioCount = 0;
    };

    // RemoteLiveStreamSourceConfig.cpp
    StreamPtr openStream();
    bool readConfig();
    void on_remote_config(const std::string& name, const ConfigItemPtr& item);
    void applyChannels(const CRemoteChannelsConfig& config);
    void applyDevices(const CRemoteDevicesConfig& config);

    // RemoteLiveStreamSource.cpp
    void handle_frame(const Memory::CPacket& packet);
    bool learnFrom(const StreamSvr::CMediaFrame& frame);
    bool knowsEnough() const;
    std::optional<int> trackOf(const StreamSvr::CMediaFrame& frame) const;
    void countUse(int mediaIndex, int change);
    StreamPtr stream();

    const Stream::IStreamSource::Proc m_packetProc{&CRemoteLiveStreamSource::handle_frame, this};
    StreamSvr::CallGate m_gate; ///< Every frame passes it.
    int m_channelNo = -1;       ///< From 0.
    std::unique_ptr<CConfigSupplier> m_configSupplier;

    // Guarded by `m_mutex`.
    StreamPtr m_streamSource;
    RemoteChannelEntry m_remoteChannel;
    RemoteDeviceEntry m_remoteDevice;
    InitInfo m_initInfo;
    int m_assistEnableCount = 0;
};

} // namespace Zarvo::StreamApp
