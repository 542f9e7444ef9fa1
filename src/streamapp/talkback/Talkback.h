// The two ends of HTTP talkback, as components of the class "Local". The reactor must be running.
#pragma once

#include "infra/Function.h"
#include "infra/component/Unknown.h"
#include "streamsvr/util/StreamFrame.h"

namespace Zarvo::StreamApp {

/// The client: talks with one device, once. Any thread may call it, also from inside the procedure.
class ITalkback : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "Talkback";

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ITalkback* create() = 0;
    };

    /// One ZVAV audio frame of the device's, on a reactor thread. An empty one says that the connection could not be
    /// made or has broken.
    using DataProc = Infra::TFunction1<void, const Stream::CMediaFrame&>;

    /// Replaces the procedure. An empty one is refused.
    virtual bool attach(const DataProc& proc) = 0;
    /// Begins to connect.
    virtual bool start(std::string_view ip, int port) = 0;
    /// One ZVAV audio frame. False until the device has answered, and after `stop`. Waits while the socket is full.
    virtual bool sendMedia(ByteView frame) = 0;
    /// Forgets the procedure and waits for a call of it, as the last release does too. That closes the connection.
    virtual bool stop() = 0;
};

/// The device's end: relays between one connection and the components "DevAudioEnc" and "AudioDec". It asks for no
/// login. Once started it keeps itself alive until the connection ends.
class IHttpTalkbackSvrSession : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "HttpTalkbackSvrSession";

    class IFactory : public Component::IFactoryUnknown {
    public:
        /// Null when the device has no talk encoder, or its speaker cannot be had.
        virtual IHttpTalkbackSvrSession* create() = 0;
    };

    /// Takes over a connection from which `received` has been read. On failure the socket stays the caller's.
    virtual bool start(int sock, std::string_view received) = 0;
};

/// The server sessions that exist, and so use the device's components. Any thread may ask.
int talkbackSessionCount();

// Each registers its factory, once per process.
void initStreamAppHttpTalkClientComponent();
void initStreamAppHttpTalkbackSvrComponent();

} // namespace Zarvo::StreamApp
