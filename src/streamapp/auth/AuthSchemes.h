// The server's side of Basic and Digest authentication. See IAuthModule for threads.
#pragma once

#include "streamapp/auth/AuthModule.h"

namespace Zarvo::StreamApp {

/// Begins the URL parameter that carries Basic credentials. Every scheme accepts it.
inline constexpr std::string_view kUrlCredentialsKey = "authbasic=";

RtspHeaderList basicChallenge();

class CBasicAuth final : public CAuthModule {
public:
    using CAuthModule::CAuthModule;

    RtspHeaderList getChallenge() override { return basicChallenge(); }
    bool authenticate(std::string_view authorization, std::string_view peerAddress, RtspMethod method) override;
};

/// Accepts only the nonce of its last challenge.
class CDigestAuth final : public CAuthModule {
public:
    using CAuthModule::CAuthModule;

    RtspHeaderList getChallenge() override;
    bool authenticate(std::string_view authorization, std::string_view peerAddress, RtspMethod method) override;
    void setRequestTarget(std::string_view target) override { m_target = target; }

private:
    std::string m_nonce; ///< Empty before the first challenge.
    std::string m_target;
};

/// Offers Digest and then Basic.
class CAlterAuth final : public IAuthModule {
public:
    explicit CAlterAuth(AccountType accountType) : m_basic(accountType), m_digest(accountType) {}

    RtspHeaderList getChallenge() override;
    bool authenticate(std::string_view authorization, std::string_view peerAddress, RtspMethod method) override;
    bool checkAuthority() override { return m_accepting && m_accepting->checkAuthority(); }
    void setUrl(std::string_view url) override;
    void setRequestTarget(std::string_view target) override { m_digest.setRequestTarget(target); }
    void setCheckAuthority(bool on) override;

private:
    CBasicAuth m_basic;
    CDigestAuth m_digest;
    IAuthModule* m_accepting = nullptr; ///< The one that let the user in.
};

} // namespace Zarvo::StreamApp
