#include "streamsvr/protocol/mikey/MikeyPayloadRAND.h"

#include "infra/Print.h"
#include "streamsvr/protocol/mikey/MikeyCrypto.h"

namespace Zarvo::StreamSvr {

CMikeyPayloadRAND::CMikeyPayloadRAND() : CMikeyPayload(kType), m_rand(randomBytes(16)) {}

CMikeyPayloadRAND::CMikeyPayloadRAND(MediaBase::ByteReader& in)
    : CMikeyPayload(kType, in), m_rand(copyOf(in.bytes(in.u8())))
{
}

void CMikeyPayloadRAND::writeTo(MediaBase::ByteWriter& out) const
{
    out.u8(nextPayloadByte());
    out.u8(static_cast<uint8_t>(m_rand.size()));
    out.bytes(m_rand);
}

void CMikeyPayloadRAND::debugDump() const
{
    Infra::printInfo("MikeyPayloadRAND: nextPayloadType=<%d> randLengthValue=<%zu> randDataPtr=<%s>\n",
                     nextPayloadByte(), m_rand.size(), hex(m_rand).c_str());
}

} // namespace Zarvo::StreamSvr
