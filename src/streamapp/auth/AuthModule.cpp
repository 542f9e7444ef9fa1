#include "streamapp/auth/AuthModule.h"

#include "infra/Text.h"
#include "infra/component/Component.h"
#include "streamapp/auth/AuthSchemes.h"
#include "streamapp/device/UserManager.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamapp/rtsp/RtspUrlParser.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

namespace {

/// The rights to every channel that the URL names, in every way that it names: a decoy beside the real one gains
/// nothing.
std::vector<std::string> rightsFor(std::string_view url)
{
    RtspUrlInfo info;
    const std::string_view text = parseUrl(url, info) && !info.plainContent.empty() ? info.plainContent : url;
    const bool monitor = contains(text, "realmonitor");
    const bool replay = contains(text, "playback");

    std::vector<std::string> rights;
    for (auto rest = after(text, "channel="); rest; rest = after(*rest, "channel=")) {
        NetFramework::StrParser scanner(*rest);
        const auto channel = takeNumber<int>(scanner);
        if (!channel)
            continue;
        if (monitor)
            rights.push_back(Infra::formatString("Monitor_%02d", *channel));
        if (replay)
            rights.push_back(Infra::formatString("Replay_%02d", *channel));
        if (!monitor && !replay)
            rights.emplace_back();
    }
    return rights;
}

} // namespace

AuthModulePtr createAuthModule(AuthType authType, AccountType accountType)
{
    if (accountType != AccountType::Onvif && accountType != AccountType::Ordinary) {
        STREAM_LOG_STATIC(Error, "invalid accountType:%d\n", static_cast<int>(accountType));
        return nullptr;
    }
    switch (authType) {
    case AuthType::None:
        return std::make_unique<CAuthModule>(accountType);
    case AuthType::Basic:
        return std::make_unique<CBasicAuth>(accountType);
    case AuthType::Digest:
        return std::make_unique<CDigestAuth>(accountType);
    case AuthType::Alter:
        return std::make_unique<CAlterAuth>(accountType);
    default:
        STREAM_LOG_STATIC(Error, "invalid authType:%d\n", static_cast<int>(authType));
        return nullptr;
    }
}

bool CAuthModule::checkAuthority()
{
    // Logs in anew. A client that was kept would stay in the registry's pool, and let its password in after a change.
    return !m_checkAuthority || !m_accepted || isGranted(*m_accepted);
}

void CAuthModule::notePeer(std::string_view peerAddress)
{
    if (!peerAddress.empty())
        m_peerAddress = peerAddress;
}

bool CAuthModule::login(Component::ServerInfo credentials, AccountType accountType)
{
    credentials.clientType = "RtspClient";
    credentials.clientAddress = m_peerAddress;
    if (accountType == AccountType::Onvif)
        credentials.loginType = "Onvif";

    Login attempt{std::move(credentials), accountType};
    if (!isGranted(attempt))
        return false;
    m_accepted = std::move(attempt);
    return true;
}

bool CAuthModule::isGranted(const Login& login) const
{
    using Manager::IUserManager;
    const char* user = login.credentials.userName.c_str();
    const auto classId = login.accountType == AccountType::Onvif ? IUserManager::kOnvifClass : Component::kLocalClass;
    const auto manager = Component::getComponentInstance<IUserManager>(classId, login.credentials);
    if (!manager) {
        STREAM_LOG(Error, "get user manager failed! user:%s, error:%#x\n", user, Infra::getLastErrorCode());
        return false;
    }
    if (!manager.client()) {
        STREAM_LOG(Error, "get client failed! user:%s\n", user);
        return false;
    }
    if (!m_checkAuthority)
        return true;

    std::string granted;
    for (const std::string& right : rightsFor(m_url)) {
        if (!manager.client()->checkAuthorityString(right)) {
            STREAM_LOG(Error, "checkAuthorityString failed! user:%s, m_channel:%s\n", user, right.c_str());
            return false;
        }
        granted = right;
    }
    STREAM_LOG(Info, "checkAuthorityString success ! user:%s, m_channel:%s\n", user, granted.c_str());
    return true;
}

} // namespace Zarvo::StreamApp
