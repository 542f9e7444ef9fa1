// Another device's RTSP streams as `Stream::IStreamSource`, which says who may call them.
#pragma once

#include "infra/CallbackList.h"
#include "streamapp/client/RtspClient.h"
#include "streamapp/device/StreamSource.h"

namespace Zarvo::StreamApp {

struct RtspRealStreamKey {
    std::string url;
    std::string userName;
    std::string password; ///< Never for a log.

    bool operator==(const RtspRealStreamKey&) const = default;
};

/// Fans one client's frames out. The first consumer starts the client and the last one stops it. A stream that has
/// ended takes no new consumer until then.
class CRtspStream : public Stream::IStreamSource {
public:
    static constexpr int kMaxConsumers = 128;

    ~CRtspStream() override;

    void destroy() override { delete this; }
    bool start(const Proc& proc) override;
    bool stop(const Proc& proc) override;
    /// Of the last frame, in whole seconds.
    bool getTime(Infra::CTime& time) override;
    bool getState(int& error) override;

    const RtspRealStreamKey& key() const { return m_key; }

protected:
    /// What a delivery touches. The client shares it, since a consumer may let go of the stream in its call.
    struct Outlet {
        Infra::CallbackList<Proc> consumers{kMaxConsumers};
        std::atomic<double> utcTime = 0;
        std::atomic<bool> ended = false;

        void handle_frame(const StreamSvr::CMediaFrame& frame, bool live);
    };

    CRtspStream(RtspRealStreamKey key, bool live);

    /// Called with `m_mutex` held.
    virtual bool startClient() = 0;

    const RtspRealStreamKey m_key;
    const std::shared_ptr<Outlet> m_outlet = std::make_shared<Outlet>();
    const std::shared_ptr<CRtspClient> m_client;

    std::mutex m_mutex; ///< Orders starting and stopping. Never held while waiting for a consumer.
    int m_udpBufferSize = 0;
    int m_tcpBufferSize = 0;

private:
    bool m_clientStarted = false;
};

/// "Rtsp.MediaRealStream": a live stream, which all who ask for the same key share.
class CRtspRealStream final : public CRtspStream {
public:
    static constexpr Component::ClassID kClassId = "Rtsp.MediaRealStream";

    explicit CRtspRealStream(RtspRealStreamKey key) : CRtspStream(std::move(key), true) {}
    ~CRtspRealStream() override;

    Component::ComponentVersion getVersion() const override;
    bool start(const Proc& proc) override;
    bool stop(const Proc& proc) override;
    bool getSpeed(float& speed) override;
    /// "TransType" ("RtpOverRtsp" or "RtpOverUdp"; UDP when absent), "Multicast", "SockRecvBufSize" and
    /// "TcpSockRecvBufSize". They count from the next start of the client.
    bool setOption(const Json::Value& options) override;
    bool forceIFrame() override { return m_client->forceIFrame(); }

private:
    bool startClient() override;

    std::string m_transType = "RtpOverRtsp";
    bool m_multicast = false;
};

/// "Rtsp.MediaFileStream": a recording, always over TCP.
class CRtspFileStream final : public CRtspStream {
public:
    static constexpr Component::ClassID kClassId = "Rtsp.MediaFileStream";

    explicit CRtspFileStream(RtspRealStreamKey key) : CRtspStream(std::move(key), false) {}

    Component::ComponentVersion getVersion() const override;
    bool pause() override;
    bool resume() override;
    bool stepFrame(int frames) override;
    bool setSpeed(float speed) override;
    bool getSpeed(float& speed) override;
    /// These two count from the beginning only.
    bool seek(int64_t bytes, Origin origin) override;
    bool seekBySeconds(int seconds, Origin origin) override;
    bool seekByTime(const Infra::CTime& time) override;
    /// "TcpSockRecvBufSize".
    bool setOption(const Json::Value& options) override;

private:
    bool startClient() override;
};

} // namespace Zarvo::StreamApp
