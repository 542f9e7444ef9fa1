#include "streamsvr/protocol/mikey/MikeyPayloadSP.h"

#include "infra/Print.h"
#include "infra/Text.h"

namespace Zarvo::StreamSvr {

CMikeyPayloadSP::CMikeyPayloadSP(MediaBase::ByteReader& in)
    : CMikeyPayload(kType, in), m_policy(in.u8()), m_protocol(in.u8())
{
    MediaBase::ByteReader params = in.sub(in.be16());
    while (!params.atEnd()) {
        const uint8_t type = params.u8();
        addParam(type, params.bytes(params.u8()));
    }
    if (!params.ok())
        in.fail();
}

void CMikeyPayloadSP::writeTo(MediaBase::ByteWriter& out) const
{
    out.u8(nextPayloadByte());
    out.u8(m_policy);
    out.u8(m_protocol);
    out.be16(static_cast<uint16_t>(paramsLength()));
    for (const Param& param : m_params) {
        out.u8(param.type);
        out.u8(static_cast<uint8_t>(param.value.size()));
        out.bytes(param.value);
    }
}

void CMikeyPayloadSP::debugDump() const
{
    std::string params;
    for (const Param& param : m_params)
        params += Infra::formatString("type: <%d> value: <%s>\n", param.type, hex(param.value).c_str());
    Infra::printInfo("\nMikeyPayloadSP: next_payload<%d> policyNo: <%d> protType: <%d>\n%s", nextPayloadByte(),
                     m_policy, m_protocol, params.c_str());
}

void CMikeyPayloadSP::addParam(uint8_t type, ByteView value)
{
    Param added{type, copyOf(value)};
    std::erase_if(m_params, [type](const Param& param) { return param.type == type; });
    m_params.push_back(std::move(added));
}

const CMikeyPayloadSP::Param* CMikeyPayloadSP::findParam(uint8_t type) const
{
    const auto found = std::ranges::find(m_params, type, &Param::type);
    return found == m_params.end() ? nullptr : &*found;
}

size_t CMikeyPayloadSP::paramsLength() const
{
    size_t total = 0;
    for (const Param& param : m_params)
        total += 2 + param.value.size();
    return total;
}

} // namespace Zarvo::StreamSvr
