/*
 * Runs the calling end of a talk. `start` connects a socket through the reactor, `handle_output`
 * hands it to the interleave channel and sends the request, and the answer, seen in `onCommand`,
 * opens the way for `sendMedia`. Received frames go through `deliver` to the attached procedure,
 * and an empty frame reports a failure. The state moves forward from Idle and never returns to it,
 * so an object serves one talk. `m_mutex` guards the state, the socket and the procedure, while
 * `m_gate` lets `endTalk` wait for a running call of the procedure.
 */
#include "netframework/NetHandler.h"
#include "netframework/SockStream.h"
#include "streamapp/ComponentFactory.h"
#include "streamapp/talkback/HttpTalkbackStreamSeparator.h"
#include "streamapp/talkback/Talkback.h"
#include "streamsvr/media/CallGate.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/transport/TransportChannelInterleave.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using namespace NetFramework;
using namespace StreamSvr;

namespace {

constexpr int64_t kConnectTimeoutUs = 5'000'000;

class CHttpTalkbackClientSession final : public ITalkback, private CNetHandler {
public:
    ~CHttpTalkbackClientSession() override
    {
        STREAM_LOG(Info, "~CHttpTalkbackClientSession()\n");
        // The callbacks carry a bare `this`, and dropping a shared pointer need not end the
        // channel, so it is shut down explicitly while the members still exist.
        m_channel->destroy();
    }

    void destroy() override
    {
        endTalk();
        Close();
    }

    Component::ComponentVersion getVersion() const override
    {
        return {"CTaklbackImpl", 1, 0, 0, "$Rev$", "Apr  6 2016"};
    }

    bool attach(const DataProc& proc) override
    {
        if (!proc) {
            STREAM_LOG(Error, " attach invalid proc\n");
            return false;
        }
        const std::lock_guard lock(m_mutex);
        m_proc = proc;
        return true;
    }

    bool start(std::string_view ip, int port) override
    {
        // The range is checked ahead of the narrowing below, where 65536 would turn into port 0.
        if (ip.empty() || port <= 0 || port > UINT16_MAX) {
            STREAM_LOG(Error, "Invalid parameter!\n");
            return false;
        }
        const CSockAddrStorage device(ip, static_cast<uint16_t>(port));
        // Held until the state is Connecting. The reactor may report the socket at once, and
        // `handle_output` would give up if it still saw Idle.
        const std::lock_guard lock(m_mutex);
        if (m_state != State::Idle || m_sock.Connect(device) < 0 ||
            AddSock(m_sock, kWriteEvent | kExceptionEvent, kConnectTimeoutUs) < 0) {
            STREAM_LOG(Error, "connect failed! remote_ip: %s, port: %d\n", std::string(ip).c_str(), port);
            return false;
        }
        STREAM_LOG(Info, "CHttpTalkbackClientSession::start\n");
        m_state = State::Connecting;
        return true;
    }

    bool sendMedia(ByteView audio) override
    {
        // The lock ends with this check, so a send that waits on a full socket does not keep
        // `stop` from taking the mutex.
        if (const std::lock_guard lock(m_mutex); m_state != State::Talking) {
            STREAM_LOG(Error, "since talk have't been started or talk has been stopped, data will be dropped\n");
            return false;
        }
        const CMediaFrame frame = makeTalkbackFrame(kTalkbackChannel, audio);
        if (!frame.valid())
            STREAM_LOG(Error, "invalid pkt, packet pool is insufficient\n");
        else if (m_channel->sendMedia(frame, kTalkbackChannel) < 0)
            STREAM_LOG(Error, "sendMedia: %p, send audio data failed\n", static_cast<void*>(this));
        else
            return true;
        return false;
    }

    bool stop() override
    {
        STREAM_LOG(Info, "end the talk now..\n");
        endTalk();
        return true;
    }

private:
    enum class State { Idle, Connecting, Requested, Talking, Stopped };

    void endTalk()
    {
        std::unique_lock lock(m_mutex);
        // While connecting, the socket is still this object's; later the channel has it. An Idle
        // object stays Idle and can still be started, but needs a procedure attached again.
        if (m_state == State::Connecting)
            abandonConnect();
        else if (m_state != State::Idle)
            m_channel->stop();
        if (m_state != State::Idle)
            m_state = State::Stopped;
        const DataProc forgotten = std::exchange(m_proc, {});
        // `deliver` enters the gate first and then takes the mutex, so waiting with the mutex held
        // would deadlock.
        lock.unlock();
        m_gate.waitUntilEmpty();
    }

    int handle_output(int /*fd*/) override
    {
        std::unique_lock lock(m_mutex);
        if (m_state != State::Connecting)
            return -1;
        const int status = m_sock.GetConnectStatus();
        if (status == CSockStream::kConnecting) {
            STREAM_LOG(Info, "connecting...\n");
            return 0;
        }
        if (status == CSockStream::kConnected && sendRequest())
            return 0;
        // `failConnect` takes this non-recursive mutex itself. It tests the state again, as a
        // `stop` may slip in between.
        lock.unlock();
        return failConnect(status == CSockStream::kConnected ? "send request to server failed" : "connect failed.");
    }

    int handle_output_timeout(int /*fd*/) override { return failConnect("handle_output_timeout"); }
    int handle_exception(int /*fd*/) override { return failConnect("handle_exception"); }

    int handle_close(CNetHandler* /*self*/) override
    {
        delete this;
        return -1;
    }

    /// Needs the mutex, as the next does.
    bool sendRequest()
    {
        RemoveSock(m_sock);
        if (m_channel->setInterleaveChannelSock(m_sock.GetHandle(), true) < 0)
            return false;
        // Given up only once the channel has accepted the handle; before that, `abandonConnect`
        // must still find it here to close it.
        m_sock.Detach();
        m_channel->addInterleaveChannel(kTalkbackChannel);
        m_channel->setMediaCallback({&CHttpTalkbackClientSession::onMedia, this});
        m_channel->setCommandCallback({&CHttpTalkbackClientSession::onCommand, this});
        m_channel->setExceptionCallback({&CHttpTalkbackClientSession::onException, this});
        if (m_channel->sendCommand(asBytes(kTalkbackRequest)) < 0 ||
            m_channel->setStreamSeparator(std::make_shared<CHttpTalkbackStreamSeparator>()) < 0)
            return false;
        // The mutex is still held, so an answer that arrives at once waits in `onCommand` until it
        // can find Requested.
        m_state = State::Requested;
        return true;
    }

    void abandonConnect()
    {
        if (m_sock.IsValid()) {
            RemoveSock(m_sock);
            m_sock.Close();
        }
        m_state = State::Stopped;
    }

    // Timeout, exception and failed connect all end here. The first to come moves the state on, so
    // the later ones return without a second empty frame.
    int failConnect(const char* reason)
    {
        std::unique_lock lock(m_mutex);
        if (m_state != State::Connecting)
            return -1;
        STREAM_LOG(Error, "%s\n", reason);
        abandonConnect();
        lock.unlock();
        deliver({});
        return -1;
    }

    int onCommand(const CMediaFrame& message)
    {
        const std::string text(asText(message.bytes()));
        STREAM_LOG(Info, "recv msg from server:%s\n", text.c_str());
        const std::lock_guard lock(m_mutex);
        if (m_state == State::Requested && isTalkbackResponse(text))
            m_state = State::Talking;
        return 0;
    }

    int onMedia(int channel, const CMediaFrame& packet)
    {
        Stream::CMediaFrame frame = packet.getStreamFrame();
        frame.setFrameType(FrameKind::kAudio);
        frame.setChannel(channel);
        deliver(frame);
        return 0;
    }

    int onException(int code)
    {
        STREAM_LOG(Error, "on_exception : err = %d\n", code);
        if (const std::lock_guard lock(m_mutex); m_state == State::Talking)
            m_state = State::Stopped;
        deliver({});
        return 0;
    }

    void deliver(const Stream::CMediaFrame& frame)
    {
        // Entered before the procedure is read. So `endTalk`, which clears it and then waits,
        // either waits for this call or leaves it an empty procedure.
        const CallGate::Pass pass(m_gate);
        std::unique_lock lock(m_mutex);
        const DataProc proc = m_proc;
        // The procedure runs without the mutex, because it may itself call `stop` or `sendMedia`,
        // which take it.
        lock.unlock();
        if (proc)
            proc(frame);
    }

    const std::shared_ptr<CTransportChannelInterleave> m_channel = CTransportChannelInterleave::create();
    CallGate m_gate; ///< Around each call of the procedure.

    std::mutex m_mutex;
    State m_state = State::Idle;
    CSockStream m_sock; ///< Until the channel takes it over.
    DataProc m_proc;
};

} // namespace

void initStreamAppHttpTalkClientComponent()
{
    STREAM_LOG_STATIC(Info, "[StreamAppComponent] initStreamAppHttpTalkClientComponent \n");
    static TComponentFactory<ITalkback> factory(Component::kLocalClass,
                                                []() -> ITalkback* { return new CHttpTalkbackClientSession; });
}

} // namespace Zarvo::StreamApp
