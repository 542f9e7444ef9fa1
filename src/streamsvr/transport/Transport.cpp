#include "streamsvr/transport/Transport.h"

#include "netframework/MediaStreamSender.h"
#include "streamsvr/transport/TransportTcp.h"
#include "streamsvr/transport/TransportUdp.h"
#include "streamsvr/util/LogPrinter.h"

#include <cerrno>

namespace Zarvo::StreamSvr {

namespace {

template <typename Transport, typename Socket>
TransportPtr createOnHandle(int handle, bool owns)
{
    const std::shared_ptr<Socket> sock(new Socket, [owns](Socket* done) {
        if (!owns)
            done->Detach();
        else if (done->IsValid())
            STREAMSVR_LOG_STATIC(Debug, "release sock fd %d \n", done->GetHandle());
        delete done;
    });
    if (sock->Attach(handle) != 0) {
        STREAMSVR_LOG_STATIC(Error, "fd(%d) attach failed\n", handle);
        return nullptr;
    }
    return TransportPtr(new Transport(sock));
}

} // namespace

void TransportCloser::operator()(CTransport* transport) const
{
    transport->close();
}

TransportPtr CTransport::create(TransportKind kind, int handle, bool owns)
{
    switch (kind) {
    case TransportKind::Tcp:
        return createOnHandle<CTransportTcp, NetFramework::CSockStream>(handle, owns);
    case TransportKind::Udp:
        return createOnHandle<CTransportUdp, NetFramework::CSockDgram>(handle, owns);
    }
    STREAMSVR_LOG_STATIC(Error, " create failed, unsupport sockType[%d].\n", static_cast<int>(kind));
    return nullptr;
}

TransportPtr CTransport::createTcp(const std::shared_ptr<NetFramework::CSock>& sock, bool owns)
{
    if (!sock) {
        STREAMSVR_LOG_STATIC(Error, " create failed, sock is null.\n");
        return nullptr;
    }
    auto stream = std::dynamic_pointer_cast<NetFramework::CSockStream>(sock);
    if (!stream) {
        STREAMSVR_LOG_STATIC(Error, " create failed, unsupport sockType[%d].\n", static_cast<int>(sock->GetType()));
        return nullptr;
    }
    return TransportPtr(new CTransportTcp(std::move(stream), owns));
}

void CTransport::close()
{
    m_receiving = false;
    setDataCallback({});
    releaseSocket();
    Close();
}

int CTransport::handle_close(CNetHandler* /*self*/)
{
    delete this;
    return 0;
}

void CTransport::setDataCallback(const DataCallback& callback)
{
    const std::lock_guard lock(m_mutex);
    m_dataCallback = callback;
}

CTransport::DataCallback CTransport::dataCallback() const
{
    const std::lock_guard lock(m_mutex);
    return m_dataCallback;
}

bool CTransport::hasDataCallback() const
{
    const std::lock_guard lock(m_mutex);
    return !m_dataCallback.empty();
}

void CTransport::startRecv()
{
    const std::lock_guard lock(m_mutex);
    if (!m_receiving.exchange(true))
        StartReceive();
}

void CTransport::stopRecv()
{
    const std::lock_guard lock(m_mutex);
    if (m_receiving.exchange(false))
        StopReceive();
}

bool CTransport::checkData(ByteView data) const
{
    if (!data.data())
        STREAMSVR_LOG(Error, "data == NULL, invalid parameter.\n");
    return data.data() != nullptr;
}

int CTransport::explained(int result) const
{
    if (const int error = errno; result < 0)
        STREAMSVR_LOG(Error, "reason %s\n", Platform::errorText(error).c_str());
    return result;
}

NetFramework::CMediaStreamSender* createMediaStreamSender()
{
    return NetFramework::CMediaStreamSender::Create();
}

} // namespace Zarvo::StreamSvr
