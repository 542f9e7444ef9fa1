#pragma once

#include "streamapp/auth/AuthModule.h"

#include <functional>

namespace Zarvo::StreamApp {

/// Whether the client of one server session has logged in. Once it has, its requests need no credentials, but each
/// DESCRIBE still needs the right to its channel. One thread at a time.
class SessionLogin {
public:
    enum class Verdict { Admitted, Challenged, NoModule };

    struct Request {
        RtspMethod method;
        std::string_view text;
        std::string_view peerAddress;
        std::string_view realUrl; ///< What the URL of a DESCRIBE was mapped to.
    };

    using ModuleMaker = std::function<AuthModulePtr(std::string_view request, AccountType)>;

    explicit SessionLogin(ModuleMaker makeModule) : m_makeModule(std::move(makeModule)) {}

    Verdict authenticate(const Request& request);
    /// The header lines for the 401 that follows `Verdict::Challenged`. Never empty then.
    const RtspHeaderList& challenge() const { return m_challenge; }

private:
    enum class State { Unknown, LoggedIn, Exempt };

    bool prepareModule(const Request& request, std::string_view url);
    Verdict verify(const Request& request);
    Verdict refuse(bool basic);

    const ModuleMaker m_makeModule;
    AuthModulePtr m_module;
    AccountType m_accountType = AccountType::Ordinary;
    State m_state = State::Unknown;
    RtspHeaderList m_challenge;
};

} // namespace Zarvo::StreamApp
