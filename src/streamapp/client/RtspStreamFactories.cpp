#include "streamapp/client/RtspStreamFactories.h"

#include "infra/Immortal.h"
#include "infra/component/Component.h"
#include "infra/component/ObjectTable.h"
#include "streamapp/client/RtspStreamComponents.h"
#include "streamapp/client/RtspUrl.h"
#include "streamapp/config/ConfigValue.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {
namespace {

using namespace Component;
using Stream::IStreamSource;

constexpr ClassID kClientClass = "Rtsp";

/// RTSP logs in with each session, so this only carries the server's description to the factories.
class CRtspComponentClient final : public IClient {
public:
    void destroy() override { delete this; }
    ComponentVersion getVersion() const override { return {"CRtspComponentClient", 1, 0, 0, "$Rev$", __DATE__}; }

    bool checkBroken() override { return false; }
    bool login() override { return true; }
    bool logout() override { return true; }
    bool getClientId(int& id) const override
    {
        id = m_id;
        return true;
    }

private:
    static inline std::atomic<int> m_lastId = 0;

    const int m_id = ++m_lastId;
};

template <class I>
class TRtspFactory : public I::IFactory {
public:
    explicit TRtspFactory(ClassID classId) : m_classId(classId) { this->registerInterface(I::kInterfaceName); }
    ~TRtspFactory() override { this->unregisterInterface(I::kInterfaceName); }

    ClassID classId() const final { return m_classId; }

private:
    const ClassID m_classId;
};

void reportFailure(const char* factory, const char* step)
{
    STREAM_LOG_STATIC(Error, "%s: %s failed!!! errer(0x%X)\n", factory, step,
                      static_cast<unsigned>(Infra::getLastErrorCode()));
}

/// The server for which the calling thread looks a stream up.
std::optional<ServerInfo> currentServer(const char* factory)
{
    const auto client = findClient(kClientClass, getCurrentClientId());
    if (ServerInfo server; client && client->getServerInfo(server))
        return server;
    reportFailure(factory, client ? "get server info" : "get rtsp component client");
    return std::nullopt;
}

class CRtspComponentClientFactory final : public TRtspFactory<IClient> {
public:
    CRtspComponentClientFactory() : TRtspFactory(kClientClass) {}

    IClient* create(const ServerInfo& server) override
    {
        std::printf("create client component, si.ip=%s, port=%d\n", server.address.c_str(), server.port);
        return new CRtspComponentClient;
    }
};

class CRtspRealStreamFactory final : public TRtspFactory<IStreamSource> {
public:
    CRtspRealStreamFactory() : TRtspFactory(CRtspRealStream::kClassId)
    {
        STREAM_LOG(Info, "real stream factory, %s:%d, iid=%s\n", __FILE_NAME__, __LINE__,
                   IStreamSource::kInterfaceName.data());
    }

    using TRtspFactory::create;

    IStreamSource* create(int channel, int subtype, std::string_view protocol) override
    {
        const auto server = currentServer(kName);
        if (!server)
            return nullptr;
        const RtspRealStreamKey key{RtspUrl::getRealUrl(*server, std::string(protocol), channel, subtype),
                                    server->userName, server->password};
        STREAM_LOG(Debug, "CRtspRealStreamFactory::instance, channe=%d, stream=%d, url is:%s\n", channel, subtype,
                   maskSecrets(key.url).c_str());
        if (key.url.empty()) {
            reportFailure(kName, "get rtsp url");
            return nullptr;
        }
        auto& table = Infra::immortal<SharedStreams>();
        const std::lock_guard lock(table);
        if (IUnknown* shared = table.find(Detail::key_wrapper<CRtspRealStream, RtspRealStreamKey>(key)))
            return static_cast<IStreamSource*>(shared);
        auto* stream = new CRtspRealStream(key);
        table.insert(stream);
        return stream;
    }

private:
    static constexpr const char* kName = "CRtspRealStreamFactory";

    struct SharedStreams : Detail::CObjectTable {};
};

class CRtspFileStreamFactory final : public TRtspFactory<IStreamSource> {
public:
    CRtspFileStreamFactory() : TRtspFactory(CRtspFileStream::kClassId) {}

    using TRtspFactory::create;

    IStreamSource* create(const Json::Value& search, std::string_view protocol) override
    {
        const ConfigValue wanted(search);
        return createFor([&](const ServerInfo& server) {
            return RtspUrl::getPlaybackUrl(server, wanted["StartTime"].text(), wanted["EndTime"].text(),
                                           std::string(protocol), wanted["Channel"].asInt(),
                                           RtspUrl::getStreamType(wanted["VideoStream"].text()));
        });
    }

    IStreamSource* create(const std::string& fileName, std::string_view protocol) override
    {
        return createFor(
            [&](const ServerInfo& server) { return RtspUrl::getUrlWithAuth(server, std::string(protocol), fileName); });
    }

private:
    static constexpr const char* kName = "CRtspFileStreamFactory";

    static IStreamSource* createFor(const auto& urlOf)
    {
        const auto server = currentServer(kName);
        if (!server)
            return nullptr;
        const std::string url = urlOf(*server);
        if (url.empty()) {
            reportFailure(kName, "get rtsp url");
            return nullptr;
        }
        return new CRtspFileStream({url, server->userName, server->password});
    }
};

} // namespace

void initStreamAppRtspStreamSourceComponent()
{
    STREAM_LOG_STATIC(Info, "[StreamAppComponent] initStreamAppRtspStreamSourceComponent \n");
    static CRtspComponentClientFactory clientFactory;
    static CRtspRealStreamFactory realStreamFactory;
    static CRtspFileStreamFactory fileStreamFactory;
}

} // namespace Zarvo::StreamApp
