#include "netframework/SockStream.h"

#include "netframework/NetLog.h"

#include <algorithm>

namespace Zarvo::NetFramework {

using Platform::SocketAddress;

int CSockStream::Connect(const CSockAddr& remote, const CSockAddr* local)
{
    const SocketAddress* to = remoteAddressOf(remote);
    const SocketAddress* from = local ? local->GetAddr() : nullptr;
    if (!to || (local && (!from || from->family() != to->family()))) {
        NET_ERROR("SockAddr type error");
        return -1;
    }

    Close();
    if (Attach(Platform::openSocket(to->family(), SOCK_STREAM)) != 0)
        return NET_SYSTEM_FAILURE("create socket failed! %s");
    if (from && ::bind(GetHandle(), &from->any, from->length()) != 0) {
        NET_SYSTEM_FAILURE("bind failed! %s");
        return abandon();
    }
    return connectTo(*to);
}

int CSockStream::GetConnectStatus() const
{
    const std::optional<int> result = Platform::connectResult(GetHandle());
    if (result == 0)
        return kConnected;
    if (result == EINPROGRESS)
        return kConnecting;
    if (result)
        NET_ERROR("error: %d", *result);
    else
        NET_SYSTEM_FAILURE("getsockopt error, %s");
    return kConnectFailed;
}

int CSockStream::Send(std::span<const uint8_t> data)
{
    return Send(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

int CSockStream::Send(std::string_view text)
{
    const iovec piece = {const_cast<char*>(text.data()), text.size()};
    return text.data() ? WriteV({&piece, 1}) : -1;
}

int CSockStream::WriteV(std::span<const iovec> pieces)
{
    // What lies beyond the system's limit is left over like the rest of any short write.
    const auto offered = pieces.first(std::min(pieces.size(), Platform::kMaxWritePieces));
    const ssize_t sent = Platform::sendPieces(GetHandle(), offered);
    if (sent >= 0)
        return static_cast<int>(sent);
    return Platform::isTransientError(errno) ? 0 : NET_SYSTEM_FAILURE("send failed! %s");
}

int CSockStream::Recv(std::span<uint8_t> buffer)
{
    if (buffer.empty())
        return -1;
    const ssize_t received = ::recv(GetHandle(), buffer.data(), buffer.size(), 0);
    if (received > 0)
        return static_cast<int>(received);
    if (received == 0)
        errno = ECONNRESET;
    if (Platform::isTransientError(errno))
        return 0;
    return errno == ECONNRESET ? -1 : NET_SYSTEM_FAILURE("recv failed, %s");
}

int CSslStream::Send(std::span<const uint8_t> /*data*/, int /*timeoutMs*/)
{
    NET_WARN("The NetFramework version is not support ssl!");
    return -1;
}

int CSslStream::Recv(std::span<uint8_t> /*buffer*/, int /*timeoutMs*/)
{
    NET_WARN("The NetFramework version is not support ssl!");
    return -1;
}

} // namespace Zarvo::NetFramework
