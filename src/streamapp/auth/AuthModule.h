#pragma once

#include "infra/component/ServerInfo.h"
#include "streamapp/rtsp/RtspHeaderItem.h"
#include "streamapp/rtsp/RtspMethod.h"

#include <memory>
#include <optional>

namespace Zarvo::StreamApp {

enum class AuthType {
    None = 0,
    Basic = 1,
    Digest = 2,
    Alter = 3, ///< Basic or Digest, as the client likes.
    NotSet = 4,
};

enum class AccountType { Onvif = 0, Ordinary = 1 };

/// Decides who may use one server session. It keeps no accounts: it asks the device's `IUserManager`. One thread at a
/// time.
class IAuthModule {
public:
    virtual ~IAuthModule() = default;

    /// The header lines for a 401 reply. None means that no login is needed.
    virtual RtspHeaderList getChallenge() = 0;
    /// Whether the credentials are good and their user has the right to the URL. `authorization` is the value of that
    /// header, or a URL's "authbasic=..." parameter.
    virtual bool authenticate(std::string_view authorization, std::string_view peerAddress, RtspMethod method) = 0;
    /// Whether the user last accepted has the right to the URL as it is now.
    virtual bool checkAuthority() = 0;
    virtual void setUrl(std::string_view url) = 0;
    /// The request-target of the request line, which Digest credentials must name (RFC 7616 section 3.4.6).
    virtual void setRequestTarget(std::string_view /*target*/) {}
    /// While off, whoever can log in may see every channel. At first it is on.
    virtual void setCheckAuthority(bool on) = 0;
};

using AuthModulePtr = std::unique_ptr<IAuthModule>;

/// Null for `AuthType::NotSet` and for values without a name.
AuthModulePtr createAuthModule(AuthType authType, AccountType accountType);

/// Lets everyone in, and has the login that its derived classes share.
class CAuthModule : public IAuthModule {
public:
    explicit CAuthModule(AccountType accountType) : m_accountType(accountType) {}

    RtspHeaderList getChallenge() override { return {}; }
    bool authenticate(std::string_view, std::string_view, RtspMethod) override { return true; }
    bool checkAuthority() override;
    void setUrl(std::string_view url) override { m_url = url; }
    void setCheckAuthority(bool on) override { m_checkAuthority = on; }

protected:
    AccountType accountType() const { return m_accountType; }
    /// An empty address keeps the one before.
    void notePeer(std::string_view peerAddress);
    bool login(Component::ServerInfo credentials, AccountType accountType);

private:
    struct Login {
        Component::ServerInfo credentials;
        AccountType accountType;
    };

    bool isGranted(const Login& login) const;

    const AccountType m_accountType;
    std::string m_peerAddress;
    std::string m_url;
    bool m_checkAuthority = true;
    std::optional<Login> m_accepted;
};

} // namespace Zarvo::StreamApp
