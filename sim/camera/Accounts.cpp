/*
 * Keeps the camera's users with their hashed passwords and rights, and answers logins from them.
 * Each attempt becomes a client object that carries its credentials and looks its user up afresh,
 * under the accounts' mutex, when it is asked to log in or about a right. A user added or replaced
 * later therefore counts for existing clients too. Those clients refer to the accounts, which must
 * outlive them.
 */
#include "camera/Accounts.h"

#include "camera/Device.h"
#include "infra/Md5.h"

#include <openssl/crypto.h>

#include <atomic>

namespace Zarvo::Sim {

using Component::ServerInfo;
using Manager::IUserManager;

namespace {

std::string secretOf(const std::string& user, const std::string& password)
{
    // The same form as the first hash of HTTP Digest, user:realm:password, so a digest response
    // can be checked without keeping the password.
    return Utils::md5Hex(user + ":Login to " + Device::kSerialNo + ":" + password);
}

bool equalInConstantTime(const std::string& a, const std::string& b)
{
    // The sizes come first because CRYPTO_memcmp reads the same number of bytes from both.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool proves(const ServerInfo& credentials, const std::string& secret)
{
    // Here the password field holds a digest response, made from the secret, the random and the
    // authority info. Otherwise it holds the password itself, which is hashed like the stored one.
    if (credentials.passwordType == "HttpDigest") {
        const std::string response = Utils::md5Hex(secret + ":" + credentials.random + ":" + credentials.authorityInfo);
        return equalInConstantTime(credentials.password, response);
    }
    return equalInConstantTime(secretOf(credentials.userName, credentials.password), secret);
}

class OnvifFactory final : public IUserManager::IFactory {
public:
    explicit OnvifFactory(IUserManager& manager) : m_manager(manager)
    {
        registerInterface(IUserManager::kInterfaceName);
    }
    ~OnvifFactory() override { unregisterInterface(IUserManager::kInterfaceName); }

    Component::ClassID classId() const override { return IUserManager::kOnvifClass; }
    // Every call gives the one shared manager, which the factory does not own.
    IUserManager* create() override { return &m_manager; }

private:
    IUserManager& m_manager;
};

} // namespace

/// One attempt to log in. The registry may keep it for a while, and ask it again.
class Accounts::Login final : public TLocalComponent<Component::IClient> {
public:
    Login(Accounts& accounts, ServerInfo credentials) : m_accounts(accounts), m_credentials(std::move(credentials)) {}

    // Fits the `new` in `Accounts::create`; the object is gone after this call.
    void destroy() override { delete this; }
    bool checkBroken() override { return false; }
    bool logout() override { return true; }

    bool login() override
    {
        const std::lock_guard lock(m_accounts.m_mutex);
        const auto user = m_accounts.m_users.find(m_credentials.userName);
        return user != m_accounts.m_users.end() && proves(m_credentials, user->second.secret);
    }

    bool checkAuthorityString(std::string_view right) override
    {
        const std::lock_guard lock(m_accounts.m_mutex);
        const auto user = m_accounts.m_users.find(m_credentials.userName);
        return user != m_accounts.m_users.end() && user->second.rights.contains(right);
    }

    bool getClientId(int& id) const override
    {
        id = m_id;
        return true;
    }

private:
    static inline std::atomic<int> m_lastId = 0;

    Accounts& m_accounts;
    const ServerInfo m_credentials;
    // Ids start at 1, and the atomic counter keeps them distinct across threads.
    const int m_id = ++m_lastId;
};

// The manager stands first because both factories refer to it: it is built before them and
// destroyed after them.
struct Accounts::Managers {
    TLocalComponent<IUserManager> manager;
    TSingleFactory<IUserManager> ordinary{manager};
    OnvifFactory onvif{manager};
};

Accounts::Accounts() : m_managers(std::make_unique<Managers>()) {}

Accounts::~Accounts() = default;

void Accounts::addUser(const std::string& name, const std::string& password, Rights rights)
{
    const std::lock_guard lock(m_mutex);
    // A name that exists already gets the new password and rights.
    m_users[name] = {secretOf(name, password), std::move(rights)};
}

Component::IClient* Accounts::create(const ServerInfo& credentials)
{
    return new Login(*this, credentials);
}

} // namespace Zarvo::Sim
