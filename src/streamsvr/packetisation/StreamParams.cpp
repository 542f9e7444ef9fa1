#include "streamsvr/packetisation/StreamParams.h"

#include "platform/Random.h"

namespace Zarvo::StreamSvr {

RtpSenderState::RtpSenderState()
    : sequence(static_cast<uint16_t>(Platform::random32())), timestamp(Platform::random32()), ssrc(Platform::random32())
{
}

} // namespace Zarvo::StreamSvr
