#pragma once

#include "streamapp/server/ServerProcs.h"

#include <array>

namespace Zarvo::StreamApp {

enum class ConnectKind {
    Trusted = 1, ///< The application has checked the peer, so the session asks for no login.
    Ordinary = 2,
};

/// What the application says about a connection that it hands over.
struct ConnectAttr {
    ConnectKind kind = ConnectKind::Ordinary;
    /// If set, the session stores its id there when it starts, which is once its first request's head has come.
    SessionId* sessionId = nullptr;
    std::shared_ptr<void> handle{}; ///< Held for as long as the session exists.
    std::array<int, 8> values{};    ///< The application's own.
};

} // namespace Zarvo::StreamApp
