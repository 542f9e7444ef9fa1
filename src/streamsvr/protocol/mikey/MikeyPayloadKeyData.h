#pragma once

#include "streamsvr/protocol/mikey/MikeyPayload.h"

namespace Zarvo::StreamSvr {

enum class MikeyKeyType : uint8_t { Tgk = 0, TgkAndSalt = 1, Tek = 2, TekAndSalt = 3 };

/// A key inside the KEMAC payload (RFC 3830, section 6.13). Salt and key validity data are neither read nor written.
class CMikeyPayloadKeyData : public CMikeyPayload {
public:
    static constexpr MikeyPayloadType kType = MikeyPayloadType::KeyData;

    CMikeyPayloadKeyData(MikeyKeyType type, ByteView key) : CMikeyPayload(kType), m_keyType(type), m_key(copyOf(key)) {}
    explicit CMikeyPayloadKeyData(MediaBase::ByteReader& in);

    size_t length() const override { return kFixedSize + m_key.size(); }
    void writeTo(MediaBase::ByteWriter& out) const override;
    void debugDump() const override;

    ByteView keyData() const { return m_key; }

private:
    static constexpr size_t kFixedSize = 4;

    MikeyKeyType m_keyType{};
    Bytes m_key;
};

} // namespace Zarvo::StreamSvr
