#pragma once

#include "camera/LocalComponent.h"
#include "infra/component/Client.h"
#include "streamapp/device/UserManager.h"

#include <map>
#include <mutex>
#include <set>

namespace Zarvo::Sim {

/// The components "UserManager", for ordinary and ONVIF requests alike, and the "Client" that logs in to it. It keeps
/// digests of the passwords only. Any thread may call it.
class Accounts : private TLocalFactory<Component::IClient> {
public:
    using Rights = std::set<std::string, std::less<>>;

    Accounts();
    ~Accounts() override;

    /// A right is such as "Monitor_01" or "Replay_01". A user of that name is replaced.
    void addUser(const std::string& name, const std::string& password, Rights rights);

private:
    class Login;
    struct Managers;

    struct User {
        std::string secret; ///< The "HA1" of RFC 2617.
        Rights rights;
    };

    Component::IClient* create(const Component::ServerInfo& credentials) override;

    std::mutex m_mutex;
    std::map<std::string, User> m_users;
    const std::unique_ptr<Managers> m_managers;
};

} // namespace Zarvo::Sim
