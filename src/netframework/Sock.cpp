#include "netframework/Sock.h"

#include "netframework/NetLog.h"

#include <unistd.h>

#include <utility>

namespace Zarvo::NetFramework {

using Platform::SocketAddress;

CSock::CSock(int handle, SockType type) : m_handle(handle), m_type(type)
{
    set_block_opt();
}

CSock::~CSock()
{
    Close();
}

int CSock::Attach(int handle)
{
    if (IsValid() || handle < 0)
        return -1;
    m_handle = handle;
    if (set_block_opt() == 0)
        return 0;
    Detach();
    return -1;
}

int CSock::Detach()
{
    return std::exchange(m_handle, -1);
}

int CSock::Close()
{
    return m_handle < 0 ? -1 : ::close(Detach());
}

void CSock::SetBlock(bool blocking)
{
    if (std::exchange(m_blocking, blocking) != blocking)
        set_block_opt();
}

int CSock::set_block_opt()
{
    if (m_handle < 0 || Platform::setBlocking(m_handle, m_blocking))
        return 0;
    return NET_SYSTEM_FAILURE("set socket block failed! %s");
}

int CSock::GetLocalAddr(CSockAddr& address) const
{
    const std::optional<SocketAddress> local = Platform::localAddress(m_handle);
    return local ? address.SetSockAddr(*local) : -1;
}

int CSock::GetRemoteAddr(CSockAddr& address) const
{
    const std::optional<SocketAddress> peer = Platform::peerAddress(m_handle);
    return peer ? address.SetSockAddr(*peer) : -1;
}

int CSock::SetSockRecvBuf(int bytes)
{
    const bool done = Platform::setSocketOption(m_handle, SOL_SOCKET, SO_RCVBUF, bytes);
    return done ? 0 : NET_SYSTEM_FAILURE("setsockopt failed! %s");
}

int CSock::SetSockSendBuf(int bytes)
{
    const bool done = Platform::setSocketOption(m_handle, SOL_SOCKET, SO_SNDBUF, bytes);
    return done ? 0 : NET_SYSTEM_FAILURE("setsockopt failed! %s");
}

int CSock::GetSockSendBuf() const
{
    const std::optional<int> bytes = Platform::socketOption(m_handle, SOL_SOCKET, SO_SNDBUF);
    return bytes ? *bytes : NET_SYSTEM_FAILURE("getsockopt failed! %s");
}

const SocketAddress* CSock::remoteAddressOf(const CSockAddr& remote)
{
    return remote.GetType() == SockAddrType::Storage && !remote.IsValid() ? nullptr : remote.GetAddr();
}

int CSock::connectTo(const SocketAddress& remote)
{
    if (::connect(m_handle, &remote.any, remote.length()) == 0 || errno == EINPROGRESS || errno == EINTR)
        return 0;
    NET_SYSTEM_FAILURE("connect faield! %s");
    return abandon();
}

int CSock::abandon()
{
    const int error = errno;
    Close();
    errno = error;
    return -1;
}

} // namespace Zarvo::NetFramework
