#include "streamsvr/protocol/mikey/MikeyPayloads.h"

#include "streamsvr/protocol/mikey/MikeyPayloadHDR.h"
#include "streamsvr/protocol/mikey/MikeyPayloadKEMAC.h"
#include "streamsvr/protocol/mikey/MikeyPayloadKeyData.h"
#include "streamsvr/protocol/mikey/MikeyPayloadRAND.h"
#include "streamsvr/protocol/mikey/MikeyPayloadSP.h"
#include "streamsvr/protocol/mikey/MikeyPayloadT.h"
#include "streamsvr/protocol/mikey/MikeyPayloadV.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {
namespace {

template <class Payload>
std::unique_ptr<CMikeyPayload> read(MediaBase::ByteReader& in)
{
    auto payload = std::make_unique<Payload>(in);
    return in.ok() ? std::move(payload) : nullptr;
}

} // namespace

std::unique_ptr<CMikeyPayload> createPayload(MikeyPayloadType type, MediaBase::ByteReader& in)
{
    switch (type) {
    case MikeyPayloadType::Hdr:
        return read<CMikeyPayloadHDR>(in);
    case MikeyPayloadType::Kemac:
        return read<CMikeyPayloadKEMAC>(in);
    case MikeyPayloadType::T:
        return read<CMikeyPayloadT>(in);
    case MikeyPayloadType::V:
        return read<CMikeyPayloadV>(in);
    case MikeyPayloadType::Sp:
        return read<CMikeyPayloadSP>(in);
    case MikeyPayloadType::Rand:
        return read<CMikeyPayloadRAND>(in);
    case MikeyPayloadType::KeyData:
        return read<CMikeyPayloadKeyData>(in);
    case MikeyPayloadType::Last:
        STREAM_LOG_STATIC(Error, "MIKEYPAYLOAD_LAST_PAYLOAD:!!\n");
        return nullptr;
    default:
        STREAM_LOG_STATIC(Error, "PlayType not support!!!\n");
        return nullptr;
    }
}

std::optional<CMikeyPayloads> CMikeyPayloads::parse(MikeyPayloadType firstType, ByteView bytes)
{
    CMikeyPayloads chain;
    MediaBase::ByteReader in(bytes);
    MikeyPayloadType type = firstType;
    do {
        auto payload = createPayload(type, in);
        if (!payload)
            return std::nullopt;
        type = payload->nextPayloadType();
        chain.m_payloads.push_back(std::move(payload));
    } while (type != MikeyPayloadType::Last && !in.atEnd());

    chain.m_received = copyOf(bytes.first(in.position()));
    return chain;
}

void CMikeyPayloads::removePayload(const CMikeyPayload* payload)
{
    const auto found = std::ranges::find(m_payloads, payload, &std::unique_ptr<CMikeyPayload>::get);
    if (found == m_payloads.end())
        return;
    if (found != m_payloads.begin())
        (*std::prev(found))->setNextPayloadType(payload->nextPayloadType());
    m_payloads.erase(found);
    m_received.reset();
}

size_t CMikeyPayloads::encodedLength() const
{
    if (m_received)
        return m_received->size();
    size_t total = 0;
    for (const auto& payload : m_payloads)
        total += payload->length();
    return total;
}

Bytes CMikeyPayloads::encodedBytes() const
{
    if (m_received)
        return *m_received;
    Bytes bytes;
    bytes.reserve(encodedLength());
    MediaBase::ByteWriter out(bytes);
    for (const auto& payload : m_payloads)
        payload->writeTo(out);
    return bytes;
}

void CMikeyPayloads::append(std::unique_ptr<CMikeyPayload> payload)
{
    if (!m_payloads.empty() && payload->payloadType() != MikeyPayloadType::Hdr)
        m_payloads.back()->setNextPayloadType(payload->payloadType());
    m_payloads.push_back(std::move(payload));
    m_received.reset();
}

const CMikeyPayload* CMikeyPayloads::find(MikeyPayloadType type) const
{
    const auto found = std::ranges::find(m_payloads, type, &CMikeyPayload::payloadType);
    return found == m_payloads.end() ? nullptr : found->get();
}

} // namespace Zarvo::StreamSvr
