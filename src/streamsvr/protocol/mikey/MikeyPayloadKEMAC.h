#pragma once

#include "streamsvr/protocol/mikey/MikeyMacPayload.h"

#include <optional>

namespace Zarvo::StreamSvr {

class CMikeyPayloads;

enum class MikeyEncryption : uint8_t { Null = 0, AesCm128 = 1 };

/// The encrypted keys of an initiator message, and its MAC (RFC 3830, section 6.2).
class CMikeyPayloadKEMAC : public CMikeyMacPayload {
public:
    static constexpr MikeyPayloadType kType = MikeyPayloadType::Kemac;

    CMikeyPayloadKEMAC(MikeyEncryption encryption, ByteView encryptedData, MikeyMacAlgorithm macAlgorithm);
    explicit CMikeyPayloadKEMAC(MediaBase::ByteReader& in);

    size_t length() const override { return 5 + m_data.size() + macBytes().size(); }
    void writeTo(MediaBase::ByteWriter& out) const override;
    void debugDump() const override;

    MikeyEncryption encryption() const { return m_encryption; }
    /// Decrypts and parses the data. Nothing for an unknown encryption or a malformed chain.
    std::optional<CMikeyPayloads> decodeSubPayloads(MikeyPayloadType firstType, const AesCounterMode& cipher) const;

private:
    MikeyEncryption m_encryption;
    Bytes m_data;
};

} // namespace Zarvo::StreamSvr
