/*
 * Relays audio between one accepted connection and the device's encoders and speaker. `create`
 * gathers the devices, `start` wires the channel and treats the bytes already read like later
 * input, and `dealRequest` answers the request and starts the devices. From then on `onEncoded`
 * sends what the encoders deliver and `onMedia` feeds the decoder. `stop` shuts everything down
 * and may run more than once; the session holds a reference to itself from `start` until
 * `onException` or a failed start drops it.
 */
#include "infra/component/Component.h"
#include "netframework/SockStream.h"
#include "streamapp/ComponentFactory.h"
#include "streamapp/device/AudioDec.h"
#include "streamapp/device/Encoders.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamapp/server/HttpParser.h"
#include "streamapp/server/RtspServiceLoader.h"
#include "streamapp/talkback/HttpTalkbackStreamSeparator.h"
#include "streamapp/talkback/Talkback.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/transport/TransportChannelInterleave.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using namespace StreamSvr;
using Component::getComponentInstance;

namespace {

constexpr float kNormalSpeed = 1.0F;

/// Declared first in a session, so that it counts until all else has gone.
struct SessionCount {
    static inline std::atomic<int> value = 0;

    SessionCount() { ++value; }
    // A copied count would skip the increment, yet its destructor would still decrement.
    SessionCount(const SessionCount&) = delete;
    SessionCount& operator=(const SessionCount&) = delete;
    ~SessionCount() { --value; }
};

/// `start` deals with what it is given before it starts receiving, and the channel's callbacks come one at a time. So
/// only the encoders' threads run beside another, and they touch nothing but the channel.
class CHttpTalkbackSvrSession final : public IHttpTalkbackSvrSession {
public:
    static IHttpTalkbackSvrSession* create();
    ~CHttpTalkbackSvrSession() override;

    void destroy() override { delete this; }
    Component::ComponentVersion getVersion() const override
    {
        return {"CHttpTalkbackSvrSession", 1, 0, 0, "$Rev: 0 $", "Apr  6 2016"};
    }
    bool start(int sock, std::string_view received) override;

private:
    bool openChannel();
    bool takeReceived(IStreamSeparator& separator, std::string_view received);
    int dealRequest(std::string_view request);
    void stop();

    int onCommand(const CMediaFrame& message) { return dealRequest(asText(message.bytes())); }
    int onMedia(int channel, const CMediaFrame& frame);
    int onException(int code);
    void onEncoded(int channel, const Memory::CPacket& packet);

    const SessionCount m_counted;
    const std::shared_ptr<NetFramework::CSockStream> m_sock = std::make_shared<NetFramework::CSockStream>();
    const std::shared_ptr<CTransportChannelInterleave> m_channel = CTransportChannelInterleave::create();
    const Media::EncoderProc m_encoderProc{&CHttpTalkbackSvrSession::onEncoded, this};
    std::array<Component::TComPtr<Media::IDevAudioEnc>, 2> m_encoders; ///< By audio channel; one may be missing.
    std::unique_ptr<Media::IAudioDecChannel> m_decoder;
    bool m_talking = false;
};

IHttpTalkbackSvrSession* CHttpTalkbackSvrSession::create()
{
    auto session = std::make_unique<CHttpTalkbackSvrSession>();
    for (int channel = 0; auto& encoder : session->m_encoders) {
        // The index becomes the encoder's channel: 0 for the first, 1 for the second.
        encoder =
            getComponentInstance<Media::IDevAudioEnc>(Component::kLocalClass, {}, channel++, CEncodeConfig::kTalkSlot);
    }
    const auto speaker = getComponentInstance<Media::IAudioDec>();
    if (!speaker) {
        STREAM_LOG_STATIC(Error, "get audio decode failed\n");
        return nullptr;
    }
    session->m_decoder = speaker->openChannel([](int) { STREAM_LOG_STATIC(Info, "recv interrupt signal\n"); });

    void* const first = session->m_encoders[0].get();
    void* const second = session->m_encoders[1].get();
    void* const decoder = session->m_decoder.get();
    // One encoder is enough. On a null return the half-built session is destroyed, and its `stop`
    // closes the speaker's channel only if the decoder was opened.
    if (!decoder || (!first && !second)) {
        STREAM_LOG_STATIC(Error, "audio_dec : %p, audio_enc : %p, audio_enc1 : %p\n", decoder, first, second);
        return nullptr;
    }
    STREAM_LOG_STATIC(Info, "%s:%d get audio_enc:%p, audio_enc1:%p, audio_dec:%p\n", __FILE_NAME__, __LINE__, first,
                      second, decoder);
    return session.release();
}

CHttpTalkbackSvrSession::~CHttpTalkbackSvrSession()
{
    stop();
    STREAM_LOG(Info, "CHttpTalkbackSvrSession::~CHttpTalkbackSvrSession()\n");
}

bool CHttpTalkbackSvrSession::start(int sock, std::string_view received)
{
    if (sock <= 0 || received.empty() || m_sock->Attach(sock) < 0) {
        STREAM_LOG(Error, "Invalid parameter, sock=%d, buf=%p, len=%zu\n", sock,
                   static_cast<const void*>(received.data()), received.size());
        return false;
    }
    // The session's own reference, which the end of the connection releases.
    addRef();
    // One separator serves both the bytes passed in and the later reads. If `received` ends 100
    // bytes into a 320-byte frame, those 100 stay in it and the socket supplies the other 220.
    const auto separator = std::make_shared<CHttpTalkbackStreamSeparator>();
    if (openChannel() && takeReceived(*separator, received)) {
        if (m_channel->setStreamSeparator(separator) == 0)
            return true;
        STREAM_LOG(Error, "set streamseparator failed\n");
    }
    // The channel shares `m_sock`, so it is shut down before the descriptor is detached and left
    // open for the caller. `release` comes last and drops the reference taken above.
    stop();
    m_sock->Detach();
    release();
    return false;
}

bool CHttpTalkbackSvrSession::openChannel()
{
    // Callbacks are in place before the channel gets the socket that can trigger them.
    m_channel->addInterleaveChannel(kTalkbackChannel);
    m_channel->setMediaCallback({&CHttpTalkbackSvrSession::onMedia, this});
    m_channel->setCommandCallback({&CHttpTalkbackSvrSession::onCommand, this});
    m_channel->setExceptionCallback({&CHttpTalkbackSvrSession::onException, this});

    // The loader sets up the workers that empty the queue, which keeps a slow peer from holding up the encoders.
    CRtspServiceLoader::instance();
    if (m_channel->setInterleaveChannelSock(m_sock, true) == 0 &&
        m_channel->setTransStrategyProcessor(CTransportStrategy::createDefault(NetAutoAdaptor::ALG_NONE)) == 0)
        return true;
    STREAM_LOG(Error, " set interleave channel sock faild\n");
    return false;
}

/// Audio may follow the request in the same read, and a request may have come only in part.
bool CHttpTalkbackSvrSession::takeReceived(IStreamSeparator& separator, std::string_view received)
{
    const bool separated = separator.feed(
        asBytes(received), [this](const auto& packet) { m_channel->onData(packet.channel, packet.frame); });
    // A request cut short is accepted and completed by later reads. A complete head of another
    // kind, such as `GET / HTTP/1.1` and a blank line, is skipped by the separator, so `m_talking`
    // stays false and the connection is refused.
    if (separated && (m_talking || !contains(received, kHeadEnd)))
        return true;
    STREAM_LOG(Error, "status[%d]: deal request [%s] failed\n", m_talking, requestLineForLog(received).c_str());
    return false;
}

int CHttpTalkbackSvrSession::dealRequest(std::string_view request)
{
    STREAM_LOG(Info, "deal_request:%s\n", std::string(request).c_str());
    if (!isTalkbackRequest(request)) {
        STREAM_LOG(Error, "unknown request : %s\n", std::string(request).c_str());
        return -1;
    }
    STREAM_LOG(Info, "send response:%s\n", std::string(kTalkbackResponse).c_str());
    // Sent before the encoders start, so that no audio can go out ahead of the response.
    if (m_channel->sendCommand(asBytes(kTalkbackResponse)) < 0)
        return -1;
    // A repeated request is answered again but must not start the devices twice.
    if (std::exchange(m_talking, true))
        return 0;
    m_decoder->start();
    for (const auto& encoder : m_encoders) {
        if (encoder)
            encoder->start(m_encoderProc);
    }
    return 0;
}

void CHttpTalkbackSvrSession::onEncoded(int channel, const Memory::CPacket& packet)
{
    if (packet.usedSize() == 0) {
        STREAM_LOG(Warn, "invalid audio data, igored.\n");
    } else if (const int type = Stream::CMediaFrame(packet).frame_type(); type != FrameKind::kAudio) {
        STREAM_LOG(Warn, "filter data, packet [type=%c] is not audio,  will be dropped\n", type);
    } else if (const CMediaFrame frame = makeTalkbackFrame(channel, packet.view()); frame.valid()) {
        // The header names the channel that the encoder reports, while the frame itself travels on
        // the one talkback channel.
        m_channel->sendMedia(frame, kTalkbackChannel);
    } else {
        STREAM_LOG(Error, "send audio failed, insufficient packet pool's memory\n");
    }
}

int CHttpTalkbackSvrSession::onMedia(int /*channel*/, const CMediaFrame& frame)
{
    // The decoder exists from `create` until `stop`, which shuts the channel down before it drops
    // the decoder.
    return m_decoder->put(frame.bytes(), kNormalSpeed);
}

int CHttpTalkbackSvrSession::onException(int code)
{
    STREAM_LOG(Warn, "recv exception [%d], ready to stop talk and release resource\n", code);
    stop();
    // May free the session, so no member may be used after it.
    release();
    return 0;
}

void CHttpTalkbackSvrSession::stop()
{
    // Taken and cleared in one step: a second call, say from the destructor after `onException`,
    // finds false and a null decoder, and so leaves the devices alone.
    const bool talking = std::exchange(m_talking, false);
    for (const auto& encoder : m_encoders) {
        if (encoder && talking) {
            STREAM_LOG(Info, "%s:%d stop audio_enc%s:%p\n", __FILE_NAME__, __LINE__,
                       &encoder == m_encoders.data() ? "" : "1", static_cast<void*>(encoder.get()));
            // Encoders go first because their threads send through the channel that is destroyed
            // next.
            encoder->stop(m_encoderProc);
        }
    }
    m_channel->destroy();
    // The speaker's channel is closed only by a session that opened one, and only once.
    if (!m_decoder)
        return;
    STREAM_LOG(Info, "%s:%d stop audio_dec:%p\n", __FILE_NAME__, __LINE__, static_cast<void*>(m_decoder.get()));
    m_decoder->stop();
    m_decoder.reset();
    if (const auto speaker = getComponentInstance<Media::IAudioDec>())
        speaker->closeChannel();
}

} // namespace

int talkbackSessionCount()
{
    // Counts objects, not talks: a session that was created but never started is included.
    return SessionCount::value;
}

void initStreamAppHttpTalkbackSvrComponent()
{
    STREAM_LOG_STATIC(Info, "[StreamAppComponent] initStreamAppHttpTalkbackSvrComponent \n");
    static TComponentFactory<IHttpTalkbackSvrSession> factory(Component::kLocalClass, CHttpTalkbackSvrSession::create);
}

} // namespace Zarvo::StreamApp
