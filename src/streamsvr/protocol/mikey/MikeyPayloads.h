#pragma once

#include "streamsvr/protocol/mikey/MikeyPayload.h"

#include <memory>
#include <optional>

namespace Zarvo::StreamSvr {

/// Null for a type that the pre-shared-key exchange does not use, and for a payload that does not read.
std::unique_ptr<CMikeyPayload> createPayload(MikeyPayloadType type, MediaBase::ByteReader& in);

/// A chain of payloads in wire order, each of which names the type of the next. One thread at a time.
class CMikeyPayloads {
public:
    using List = std::vector<std::unique_ptr<CMikeyPayload>>;

    /// Bytes behind the last payload are ignored, and so is a next payload of which not one byte is there.
    static std::optional<CMikeyPayloads> parse(MikeyPayloadType firstType, ByteView bytes);

    CMikeyPayloads() = default;
    CMikeyPayloads(CMikeyPayloads&&) = default;
    CMikeyPayloads& operator=(CMikeyPayloads&&) = default;
    virtual ~CMikeyPayloads() = default;

    /// Builds a payload from the arguments and chains it to the last one.
    template <class Payload, class... Arguments>
    Payload& appendPayload(Arguments&&... arguments)
    {
        append(std::make_unique<Payload>(std::forward<Arguments>(arguments)...));
        return static_cast<Payload&>(*m_payloads.back());
    }

    /// The first payload of that class, or null.
    template <class Payload>
    const Payload* findPayload() const
    {
        return static_cast<const Payload*>(find(Payload::kType));
    }

    void removePayload(const CMikeyPayload* payload);
    const CMikeyPayload* lastPayload() const { return m_payloads.empty() ? nullptr : m_payloads.back().get(); }
    const List& payloads() const { return m_payloads; }

    size_t encodedLength() const;
    /// The bytes as they were received, since a MAC covers those; for a chain that was built or changed, its encoding.
    Bytes encodedBytes() const;

private:
    void append(std::unique_ptr<CMikeyPayload> payload);
    const CMikeyPayload* find(MikeyPayloadType type) const;

    List m_payloads;
    std::optional<Bytes> m_received;
};

} // namespace Zarvo::StreamSvr
