/*
 * Wraps CHLSClient in plain functions over a raw pointer that the caller owns from create to
 * destroy. Null handles are caught here, and the client's bools and optionals become 0, -1 or a
 * number.
 */
#include "hls/HlsApi.h"

#include "hls/HlsEngine.h"

#include <memory>

namespace {

int resultOf(bool succeeded)
{
    return succeeded ? 0 : -1;
}

} // namespace

HlsHandle hls_client_create(const HlsClientConfig* config)
{
    auto client = std::make_unique<Zarvo::HLS::CHLSClient>();
    // Ownership passes to the caller only once init has succeeded; until then the unique_ptr
    // deletes the client.
    return config && client->init(*config) ? client.release() : nullptr;
}

int hls_client_download(HlsHandle client)
{
    return resultOf(client && client->download());
}

int hls_client_seek(HlsHandle client, int seconds)
{
    return resultOf(client && client->seek(static_cast<float>(seconds)));
}

int hls_client_pause(HlsHandle client)
{
    return resultOf(client && client->pause());
}

int hls_client_resume(HlsHandle client)
{
    return resultOf(client && client->resume());
}

int hls_client_stop_download(HlsHandle client)
{
    if (!client)
        return -1;
    client->abort();
    return 0;
}

int hls_client_get_duration(HlsHandle client)
{
    return client ? client->duration().value_or(-1) : -1;
}

const char* hls_client_get_error(HlsHandle client)
{
    return client ? client->errorText() : nullptr;
}

void hls_client_destroy(HlsHandle client)
{
    delete client;
}
