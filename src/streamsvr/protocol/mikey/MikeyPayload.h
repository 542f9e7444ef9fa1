#pragma once

#include "mediabase/ByteReader.h"
#include "mediabase/ByteWriter.h"

#include <string>

namespace Zarvo::StreamSvr {

/// RFC 3830, section 6.1. The header has no number on the wire, since nothing comes before it.
enum class MikeyPayloadType {
    Hdr = -1,
    Last = 0,
    Kemac = 1,
    T = 5,
    V = 9,
    Sp = 10,
    Rand = 11,
    Err = 12,
    KeyData = 20,
};

/// One link of a MIKEY message. One thread at a time.
///
/// A payload is built from values or read from a ByteReader. Input that is cut short or makes no sense fails the
/// reader, and the payload must then be thrown away.
class CMikeyPayload {
public:
    virtual ~CMikeyPayload() = default;

    /// The number of bytes that writeTo writes.
    virtual size_t length() const = 0;
    virtual void writeTo(MediaBase::ByteWriter& out) const = 0;
    /// Prints the fields, never a key.
    virtual void debugDump() const {}

    MikeyPayloadType payloadType() const { return m_type; }
    MikeyPayloadType nextPayloadType() const { return m_next; }
    void setNextPayloadType(MikeyPayloadType type) { m_next = type; }

protected:
    explicit CMikeyPayload(MikeyPayloadType type) : m_type(type) {}
    /// Reads the next-payload field, with which all payloads but the header begin.
    CMikeyPayload(MikeyPayloadType type, MediaBase::ByteReader& in) : m_type(type), m_next(MikeyPayloadType{in.u8()}) {}

    uint8_t nextPayloadByte() const { return static_cast<uint8_t>(m_next); }
    static std::string hex(ByteView bytes);

private:
    MikeyPayloadType m_type;
    MikeyPayloadType m_next = MikeyPayloadType::Last;
};

} // namespace Zarvo::StreamSvr
