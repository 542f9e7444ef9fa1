/*
 * Puts the RTSP server behind one component object, which passes its calls on to the shared
 * service loader and turns the loader's codes into the interface's results. The factory registers
 * the interface name and hands out that same object on each `create`. On construction the object
 * also offers itself to the web component, so that connections which began there can move over to
 * this server.
 */
#include "streamapp/server/StreamApp.h"

#include "infra/Immortal.h"
#include "infra/component/Component.h"
#include "streamapp/device/WebApp.h"
#include "streamapp/server/RtspServiceLoader.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

namespace {

class CStreamApp final : public IStreamApp {
public:
    CStreamApp()
    {
        // Without a web component this step is skipped. Both callbacks hold a bare `this`, so the
        // object must outlive their use; `create` therefore hands out an immortal one. Connections
        // from there carry default attributes.
        if (const auto web = Component::getComponentInstance<Manager::IWebApp>()) {
            web->registerStreamService([this](int fd, std::string_view data) { return addNewConnect(fd, data, {}); },
                                       {&CStreamApp::checkStream, this});
        }
    }

    // All callers share one object, so a release by one of them must not delete it.
    void destroy() override {}
    Component::ComponentVersion getVersion() const override { return {"StreamApp", 1, 0, 0, "", "Apr  6 2016"}; }

    int StartSvr(int port) override
    {
        STREAM_LOG_STATIC(Info, "CStreamApp StartSvr. defalut port = %d.\n", port);
        return m_loader.startConfigured(port);
    }

    // 0 says only that the stop was passed on. Without force, sessions may still be running
    // afterwards.
    int StopSvr(bool force) override
    {
        STREAM_LOG(Info, "stop rtsp svr now...force=%d \n", force);
        m_loader.stop(force);
        return 0;
    }

    int StartSSLSvr(const void* sslParam, int port) override { return m_loader.startSSLSvr(sslParam, port); }

    bool StopSSLSvr(bool force) override
    {
        m_loader.stopSSLSvr(force);
        return true;
    }

    int addUrlMap(int channel, int subtype, std::string_view name) override
    {
        // The filter takes the name first, unlike this interface.
        return m_loader.urlFilter().addMap(name, channel, subtype);
    }

    int checkStream(std::string_view data) override { return m_loader.checkStream(data); }

    int addNewConnect(int fd, std::string_view data, const ConnectAttr& attributes) override
    {
        return m_loader.addNewConnect(fd, data, attributes);
    }

    int addNewConnect(const std::shared_ptr<NetFramework::CSock>& sock, std::string_view data,
                      const ConnectAttr& attributes) override
    {
        return m_loader.addNewConnect(sock, data, attributes);
    }

    bool setConfig(RtspSvrConfigType type, const std::any& value) override
    {
        // The loader answers 0 for success, so a plain conversion to bool would turn the meaning
        // round.
        return m_loader.setConfig(type, value) == 0;
    }

    bool getConfig(RtspSvrConfigType type, std::any& value) override { return m_loader.getConfig(type, value) == 0; }

    int getStatistics(Json::Value& out) override
    {
        // Fetched once, so that the test, the call and the result concern the same manager.
        // Without one, `out` stays untouched.
        const auto manager = m_loader.sessionManager();
        if (manager)
            manager->getStatistics(out);
        return manager ? 0 : -1;
    }

    bool closeSession(SessionId id) override
    {
        // False covers both cases: there is no session manager, or it did not close that id.
        const auto manager = m_loader.sessionManager();
        return manager && manager->closeSession(id);
    }

private:
    CRtspServiceLoader& m_loader = CRtspServiceLoader::instance();
};

class CStreamAppFactory final : public IStreamApp::IFactory {
public:
    CStreamAppFactory() { registerInterface(IStreamApp::kInterfaceName); }
    ~CStreamAppFactory() override { unregisterInterface(IStreamApp::kInterfaceName); }

    Component::ClassID classId() const override { return Component::kLocalClass; }
    IStreamApp* create() override { return &Infra::immortal<CStreamApp>(); }
};

} // namespace

void initStreamAppServerComponent()
{
    STREAM_LOG_STATIC(Info, "[StreamAppComponent] initStreamAppServerComponent \n");
    // Constructed on the first call, which registers the interface; later calls only log. Its
    // destructor unregisters the name when the process exits.
    static CStreamAppFactory factory;
}

} // namespace Zarvo::StreamApp
