#include "streamsvr/protocol/mikey/MikeyPayload.h"

#include "infra/Text.h"

namespace Zarvo::StreamSvr {

std::string CMikeyPayload::hex(ByteView bytes)
{
    return Infra::hexText(bytes);
}

} // namespace Zarvo::StreamSvr
