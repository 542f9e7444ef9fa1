#pragma once

#include "netframework/SockStream.h"

#include <memory>

namespace Zarvo::NetFramework {

/// A TCP listener. See CSock for results and threads.
class CSockAcceptor : public CSock {
public:
    CSockAcceptor() : CSock(-1, SockType::Acceptor) {}

    /// Listens on a new handle. Port 0 picks a free port, and "::" takes both families.
    int Open(const CSockAddr& local);
    /// Attaches the next connection to `connection`, which must hold no handle. -1 also when none is waiting.
    int Accept(CSock& connection, CSockAddr* peer = nullptr);
    /// The next connection, or null.
    std::unique_ptr<CSockStream> AcceptNew(CSockAddr* peer = nullptr);
};

} // namespace Zarvo::NetFramework
