#include "zavirezer/Api.h"

#include "infra/Text.h"
#include "openapi/OpenApiClient.h"
#include "platform/Host.h"
#include "playercomponent/lifetime/Shutdown.h"
#include "sdk/Facade.h"

#include <cstdlib>
#include <memory>
#include <mutex>

using namespace Zarvo;

/// Each request shares in the client, so that replacing it never pulls it from under one.
class ZAVireZER_Api_Inside {
public:
    std::shared_ptr<OpenApiClient> client()
    {
        const std::lock_guard lock(m_mutex);
        return m_client;
    }

    void setClient(OpenApiClient* client)
    {
        const std::lock_guard lock(m_mutex);
        m_client.reset(client, zezovorad_client_destroy);
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<OpenApiClient> m_client;
};

namespace {

constexpr const char* kClientType = "2";
constexpr const char* kSdkVersion = "1.0";
constexpr const char* kDefaultSafeCode = "vexo";

std::string osVersion()
{
    const Platform::SystemVersion version = Platform::systemVersion();
    return Infra::formatString("%d.%d.%d", version.major, version.minor, version.build);
}

std::string macAddress()
{
    std::string text;
    if (const auto address = Platform::firstMacAddress()) {
        for (const uint8_t byte : *address)
            text += Infra::formatString("%s%.2X", text.empty() ? "" : "-", byte);
    }
    return text;
}

const char* safeCode()
{
    const char* setting = std::getenv("ZAVIREZER_SAFE_CODE");
    return setting ? setting : kDefaultSafeCode;
}

} // namespace

ZAVireZER_Api::ZAVireZER_Api() : m_inside(new ZAVireZER_Api_Inside)
{
    Sdk::atShutdown([this] {
        m_inside->setClient(nullptr);
        // A request must not be left running while the exit takes OpenSSL apart.
        zezovorad_client_abort_requests();
    });
}

ZAVireZER_Api* ZAVireZER_Api::GetInstance()
{
    static auto* const instance = new ZAVireZER_Api;
    return instance;
}

void ZAVireZER_Api::initOpenApi(const char* host, int port, const char* caPath)
{
    SDK_LOG("ZAVireZER_Api::initOpenApi.");
    OpenApiClient* client = zezovorad_client_create(host, port);
    if (!client)
        SDK_LOG("ZAVireZER_Api::initOpenApi m_hOpenApiClient = NULL!!!");
    zezovorad_client_set_ca_path(caPath);
    zezovorad_client_set_os_version(osVersion().c_str());
    zezovorad_client_set_client(kClientType, macAddress().c_str());
    zezovorad_client_set_sdk_version(kSdkVersion);
    zezovorad_client_set_safe_code(safeCode());
    m_inside->setClient(client);
}

int ZAVireZER_Api::request(void* req, void* resp, int timeout)
{
    SDK_LOG("ZAVireZER_Api::request.");
    const QMCommon::CPendingWork work;
    return zezovorad_client_request(m_inside->client().get(), req, resp, timeout);
}

void ZAVireZER_Api::uninitOpenApi()
{
    SDK_LOG("ZAVireZER_Api::uninitOpenApi.");
    m_inside->setClient(nullptr);
}
