#include "streamsvr/protocol/mikey/MikeyPayloadV.h"

#include "infra/Print.h"

namespace Zarvo::StreamSvr {

void CMikeyPayloadV::writeTo(MediaBase::ByteWriter& out) const
{
    out.u8(nextPayloadByte());
    writeMac(out);
}

void CMikeyPayloadV::debugDump() const
{
    Infra::printInfo("CMikeyPayloadV m_mac_alg<%d>  m_ver_data<%s>\n", static_cast<int>(macAlgorithm()),
                     macBytes().empty() ? "NULL" : hex(macBytes()).c_str());
}

} // namespace Zarvo::StreamSvr
