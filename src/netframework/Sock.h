#pragma once

#include "netframework/SockAddr.h"

namespace Zarvo::NetFramework {

enum class SockType { Stream = 1, Dgram = 2, SslStream = 3, Acceptor = 5, Plain = 6 };

/// Owns a socket handle, which is non-blocking unless asked otherwise. Results are 0 or a byte count, 0 also for
/// "would block", and -1 for a failure, whose reason stays in errno. One thread may send while another receives;
/// whatever changes the handle needs the object to itself.
class CSock {
public:
    CSock() = default;
    CSock(int handle, SockType type);
    CSock(const CSock&) = delete;
    CSock& operator=(const CSock&) = delete;
    virtual ~CSock();

    int GetHandle() const { return m_handle; }
    SockType GetType() const { return m_type; }
    bool IsValid() const { return m_handle != -1; }

    /// Takes `handle` over and gives it this object's blocking mode. On failure, also when a handle is held already,
    /// it stays the caller's.
    int Attach(int handle);
    /// Gives the handle up without closing it.
    int Detach();
    /// Remove the socket from the reactor first. -1 when no handle is held.
    int Close();

    void SetBlock(bool blocking);
    /// Applies the blocking mode to the handle, if there is one.
    int set_block_opt();

    int GetLocalAddr(CSockAddr& address) const;
    int GetRemoteAddr(CSockAddr& address) const;

    int SetSockRecvBuf(int bytes);
    int SetSockSendBuf(int bytes);
    /// As the system reports it, which is twice the size that was set; -1 on failure.
    int GetSockSendBuf() const;

protected:
    /// The address of a peer, or null when `remote` cannot be one.
    static const Platform::SocketAddress* remoteAddressOf(const CSockAddr& remote);
    /// Connects, or begins to. A failure closes the socket.
    int connectTo(const Platform::SocketAddress& remote);
    /// Closes the socket, keeps errno and returns -1.
    int abandon();

private:
    int m_handle = -1;
    SockType m_type = SockType::Plain;
    bool m_blocking = false;
};

} // namespace Zarvo::NetFramework
