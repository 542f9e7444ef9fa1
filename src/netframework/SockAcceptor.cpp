#include "netframework/SockAcceptor.h"

#include "netframework/NetLog.h"

namespace Zarvo::NetFramework {

namespace {

constexpr int kBacklog = 1024;

} // namespace

int CSockAcceptor::Open(const CSockAddr& local)
{
    const Platform::SocketAddress* address = local.GetAddr();
    if (!address) {
        NET_ERROR("invalid local addresst type!");
        return -1;
    }

    Close();
    if (Attach(Platform::openSocket(address->family(), SOCK_STREAM)) != 0)
        NET_SYSTEM_FAILURE("socket failed, %s");
    else if (!Platform::setSocketOption(GetHandle(), SOL_SOCKET, SO_REUSEADDR, 1))
        NET_SYSTEM_FAILURE("set reuseaddr failed! %s");
    else if (::bind(GetHandle(), &address->any, address->length()) != 0)
        NET_SYSTEM_FAILURE("bind failed! %s");
    else if (::listen(GetHandle(), kBacklog) != 0)
        NET_SYSTEM_FAILURE("listen failed! %s");
    else
        return 0;
    return abandon();
}

int CSockAcceptor::Accept(CSock& connection, CSockAddr* peer)
{
    if (connection.IsValid())
        return -1;
    Platform::SocketAddress address;
    if (connection.Attach(Platform::acceptConnection(GetHandle(), address)) != 0)
        return -1;
    if (peer && peer->SetSockAddr(address) != 0 && peer->GetType() == SockAddrType::IPv4)
        NET_WARN("a ipv6 address can't be put into CSockAddrIPv4!");
    return 0;
}

std::unique_ptr<CSockStream> CSockAcceptor::AcceptNew(CSockAddr* peer)
{
    auto connection = std::make_unique<CSockStream>();
    return Accept(*connection, peer) == 0 ? std::move(connection) : nullptr;
}

} // namespace Zarvo::NetFramework
