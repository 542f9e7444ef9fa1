#include "streamsvr/protocol/mikey/MikeyPayloadKeyData.h"

#include "infra/Print.h"

namespace Zarvo::StreamSvr {

CMikeyPayloadKeyData::CMikeyPayloadKeyData(MediaBase::ByteReader& in) : CMikeyPayload(kType)
{
    if (in.remaining() < kFixedSize)
        INFRA_WARN("len =%zu\n", in.remaining());
    setNextPayloadType(MikeyPayloadType{in.u8()});
    m_keyType = static_cast<MikeyKeyType>(in.u8() >> 4);
    m_key = copyOf(in.bytes(in.be16()));
}

void CMikeyPayloadKeyData::writeTo(MediaBase::ByteWriter& out) const
{
    out.u8(nextPayloadByte());
    out.u8(static_cast<uint8_t>(m_keyType) << 4);
    out.be16(static_cast<uint16_t>(m_key.size()));
    out.bytes(m_key);
}

void CMikeyPayloadKeyData::debugDump() const
{
    Infra::printInfo("MikeyPayloadKeyData: nextPayloadType=<%d> type=<%d> kvPtr_type=<NULL> not include kv data,"
                     "according RFC3830,section 6.13 \n",
                     nextPayloadByte(), static_cast<int>(m_keyType));
}

} // namespace Zarvo::StreamSvr
