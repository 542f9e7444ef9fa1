#include "streamsvr/protocol/mikey/MikeyPayload.h"

#include "infra/Text.h"

namespace Zarvo::StreamSvr {

std::string CMikeyPayload::hex(ByteView bytes)
{
    std::string text;
    for (const uint8_t byte : bytes)
        text += Infra::formatString("%02x", byte);
    return text;
}

} // namespace Zarvo::StreamSvr
