#include "infra/component/Component.h"

#include "infra/component/ClientInstanceList.h"
#include "infra/component/ObjectTable.h"

#include <gtest/gtest.h>

#include <thread>

namespace Zarvo::Component {
namespace {

/// Counts the living objects of a class.
template <class Base>
class Counted : public Base {
public:
    static inline std::atomic<int> living = 0;

    Counted() { ++living; }
    ~Counted() override { --living; }
    void destroy() override { delete this; }
    ComponentVersion getVersion() const override { return {"Test", 1, 0, 0, "$Rev$", ""}; }
};

class Source : public Counted<IUnknown> {
public:
    static constexpr std::string_view kInterfaceName = "Source";

    /// Channel 0 is shared through a table, a negative one does not exist, and the others are new each time.
    class IFactory : public IFactoryUnknown {
    public:
        explicit IFactory(ClassID id) : m_id(id) { registerInterface(kInterfaceName); }
        ClassID classId() const override { return m_id; }

        Source* create(int channel)
        {
            if (channel != 0)
                return channel < 0 ? nullptr : new Source(channel);
            const std::lock_guard lock(m_table);
            if (IUnknown* shared = m_table.find(Detail::key_wrapper<Source, int>(channel)))
                return static_cast<Source*>(shared);
            auto* source = new Source(channel);
            m_table.insert(source);
            return source;
        }

    private:
        ClassID m_id;
        Detail::CObjectTable m_table;
    };

    explicit Source(int channel) : m_channel(channel) {}
    int key() const { return m_channel; }

private:
    int m_channel;
};

class Client : public Counted<IClient> {
public:
    class Factory : public IFactory {
    public:
        Factory() { registerInterface(kInterfaceName); }
        ClassID classId() const override { return "Far"; }
        IClient* create(const ServerInfo& server) override { return server.port == 1 ? nullptr : new Client; }
    };

    static inline std::atomic<int> logins = 0;
    static inline std::atomic<int> logouts = 0;
    static inline std::atomic<bool> broken = false;

    bool checkBroken() override { return broken; }
    bool logout() override { return ++logouts; }

    bool login() override
    {
        ServerInfo server;
        return ++logins && getServerInfo(server) && server.password == "right";
    }

    bool getClientId(int& id) const override
    {
        id = m_id;
        return true;
    }

private:
    static inline std::atomic<int> m_lastId = 0;
    const int m_id = ++m_lastId;
};

struct Components : testing::Test {
    Components() { Client::logins = Client::logouts = Client::broken = false; }

    ~Components() override
    {
        CClientInstanceList::instance().removeIdleClientInstance(UINT64_MAX);
        EXPECT_EQ(Source::living, 0);
        EXPECT_EQ(Client::living, 0);
    }

    static TComPtr<Source> farSource(const ServerInfo& server, int channel = 1)
    {
        return getComponentInstance<Source>("Far.Source", server, channel);
    }

    Source::IFactory local{kLocalClass};
    Source::IFactory far{"Far.Source"};
    Client::Factory clients;
    const ServerInfo camera{.address = "camera", .userName = "me", .password = "right"};
};

TEST_F(Components, AFailedLookupSaysWhy)
{
    TComPtr<IClient> client;
    const auto errorOf = [](const auto& result) { return result ? -1 : Infra::getLastErrorCode(); };
    EXPECT_EQ(errorOf(getComponentFactory("Nothing", kLocalClass, {}, client)), 0x10030000);
    EXPECT_EQ(errorOf(getComponentFactory("Nothing", "Far.Source", camera, client)), 0x10030000);
    EXPECT_EQ(errorOf(getComponentInstance<Source>("Other", {}, 1)), 0x10030001);
    EXPECT_EQ(errorOf(getComponentInstance<Source>("Other.Source", camera, 1)), 0x10030002);
    EXPECT_EQ(errorOf(farSource({.port = 1})), 0x10030003);
    EXPECT_EQ(errorOf(createComponentObject<Source>(kLocalClass, {}, -1)), 0x1003000D);
    EXPECT_EQ(errorOf(farSource(camera, -1)), 0x1003000E);
    EXPECT_EQ(Infra::errorText(0x1003000E), "Component error: getting instance failed!");

    local.unregisterInterface(Source::kInterfaceName);
    Infra::setLastErrorCode(0);
    EXPECT_EQ(errorOf(getComponentInstance<Source>(kLocalClass, {}, 1)), 0);
}

TEST_F(Components, AnObjectEndsWithItsLastReference)
{
    auto first = createComponentObject<Source>(kLocalClass, {}, 7);
    auto copy = createComponentObject<Source>(kLocalClass, {}, 8);
    copy = first;
    first.reset();
    EXPECT_EQ(copy->key(), 7);
    EXPECT_EQ(Source::living, 1);

    IUnknown* instance = new Source(1);
    adoptInstance(instance);
    adoptInstance(instance);
    EXPECT_EQ(instance->release(), 1);
    EXPECT_EQ(instance->release(), 0);
}

TEST_F(Components, ATableSharesAnObjectWhileItLives)
{
    const auto first = getComponentInstance<Source>(kLocalClass, {}, 0);
    EXPECT_EQ(getComponentInstance<Source>(kLocalClass, {}, 0).get(), first.get());
    EXPECT_EQ(Source::living, 1);
}

TEST_F(Components, LookupsAtOneServerShareALoginThatCanBeFoundById)
{
    auto first = farSource(camera);
    auto second = farSource(camera);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.client(), second.client());
    EXPECT_EQ(Client::logins, 1);
    EXPECT_FALSE(first.client()->checkAuthorityString("Monitor_01"));
    EXPECT_EQ(Infra::getLastErrorCode(), 0x10030010);

    Client::broken = true;
    EXPECT_TRUE(farSource(camera));
    EXPECT_EQ(Client::logins, 2);

    EXPECT_TRUE(farSource({.address = "other", .userName = "me", .password = "right"}));
    first->key();
    const int id = getCurrentClientId();
    EXPECT_EQ(findClient("Far", id).get(), first.client());

    first.reset();
    EXPECT_EQ(Client::logouts, 1);
    second.reset();
    EXPECT_EQ(Client::logouts, 2);
    EXPECT_FALSE(findClient("Far", id));
}

TEST_F(Components, ALoginIsNotLentToOtherCredentials)
{
    const auto held = farSource(camera);
    for (const auto field :
         {&ServerInfo::password, &ServerInfo::passwordType, &ServerInfo::userName, &ServerInfo::random,
          &ServerInfo::authorityInfo, &ServerInfo::loginType, &ServerInfo::clientAddress}) {
        ServerInfo other = camera;
        other.*field = "other";
        const auto source = farSource(other);
        EXPECT_NE(source.client(), held.client());
        EXPECT_EQ(!source, field == &ServerInfo::password);
    }
}

TEST_F(Components, ARefusedClientIsKeptForFiveIdleMinutes)
{
    const ServerInfo wrong{.userName = "me", .password = "wrong"};
    const uint64_t startMs = Infra::CTime::elapsedMs();
    EXPECT_FALSE(farSource(wrong));
    EXPECT_FALSE(farSource(wrong));
    CClientInstanceList::instance().removeIdleClientInstance(startMs + 300'000);
    EXPECT_EQ(Client::living, 1);
    CClientInstanceList::instance().removeIdleClientInstance(Infra::CTime::elapsedMs() + 300'001);
    EXPECT_EQ(Client::living, 0);
}

TEST_F(Components, AClientAskedForByNameComesFromThePool)
{
    const auto client = getComponentInstance<IClient>("Far", {}, camera);
    ASSERT_TRUE(client);
    EXPECT_EQ(getComponentInstance<IClient>("Far", {}, camera).get(), client.get());
    EXPECT_EQ(farSource(camera).client(), client.get());
    EXPECT_EQ(Client::living, 1);
}

TEST_F(Components, LookupsMayRaceWithTheLastRelease)
{
    std::array<std::jthread, 4> threads;
    for (std::jthread& thread : threads) {
        thread = std::jthread([this] {
            for (int round = 0; round < 500; ++round)
                ASSERT_TRUE(farSource(camera, 0));
        });
    }
}

TEST(ComponentVersion, ReadsRevisionAndBuildDate)
{
    const ComponentVersion version(std::string(40, 'n'), 1, 2, 3, "$Rev: 23572 $", "Apr  6 2016");
    EXPECT_EQ(version.name.size(), 31u);
    EXPECT_EQ(std::tie(version.sourceRevision, version.year, version.month, version.day),
              std::tuple(23572, 2016, 4, 6));
    EXPECT_EQ(ComponentVersion("", 0, 0, 0, "12", "").sourceRevision, 12);
    EXPECT_EQ(ComponentVersion("", 0, 0, 0, "$Rev$", "").sourceRevision, 0);
    EXPECT_EQ(ComponentVersion("", 0, 0, 0, "", "X").month, 13);
}

} // namespace
} // namespace Zarvo::Component
