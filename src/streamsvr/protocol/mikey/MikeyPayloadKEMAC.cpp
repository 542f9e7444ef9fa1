#include "streamsvr/protocol/mikey/MikeyPayloadKEMAC.h"

#include "infra/Print.h"
#include "streamsvr/protocol/mikey/MikeyPayloads.h"

namespace Zarvo::StreamSvr {

CMikeyPayloadKEMAC::CMikeyPayloadKEMAC(MikeyEncryption encryption, ByteView encryptedData,
                                       MikeyMacAlgorithm macAlgorithm)
    : CMikeyMacPayload(kType, macAlgorithm), m_encryption(encryption), m_data(copyOf(encryptedData))
{
    INFRA_DEBUG("m_encr_data_length %zu\n", m_data.size());
}

CMikeyPayloadKEMAC::CMikeyPayloadKEMAC(MediaBase::ByteReader& in)
    : CMikeyMacPayload(kType, in), m_encryption(MikeyEncryption{in.u8()}), m_data(copyOf(in.bytes(in.be16())))
{
    readMac(in);
}

void CMikeyPayloadKEMAC::writeTo(MediaBase::ByteWriter& out) const
{
    out.u8(nextPayloadByte());
    out.u8(static_cast<uint8_t>(m_encryption));
    out.be16(static_cast<uint16_t>(m_data.size()));
    out.bytes(m_data);
    writeMac(out);
}

void CMikeyPayloadKEMAC::debugDump() const
{
    // Without encryption the data is the key itself.
    const std::string data = m_encryption == MikeyEncryption::Null ? "" : hex(m_data);
    Infra::printInfo("MikeyPayloadKEMAC: encrAlgValue=<%d> encrDataLengthValue=<%zu> encrDataPtr=<%s> macAlgValue=<%d> "
                     "macDataPtr=<%s>\n",
                     static_cast<int>(m_encryption), m_data.size(), data.c_str(), static_cast<int>(macAlgorithm()),
                     hex(macBytes()).c_str());
}

std::optional<CMikeyPayloads> CMikeyPayloadKEMAC::decodeSubPayloads(MikeyPayloadType firstType,
                                                                    const AesCounterMode& cipher) const
{
    switch (m_encryption) {
    case MikeyEncryption::Null:
        return CMikeyPayloads::parse(firstType, m_data);
    case MikeyEncryption::AesCm128:
        return CMikeyPayloads::parse(firstType, cipher.encrypt(m_data));
    }
    INFRA_ERROR("Unknown encryption algorithm\n");
    return std::nullopt;
}

} // namespace Zarvo::StreamSvr
