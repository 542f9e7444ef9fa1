/*
 * Turns bytes into a message object of the right class and supplies the defaults for messages that
 * take no part in an exchange. The data type in the common header picks the class. The defaults
 * log and then refuse, so a caller can run the same steps on whatever parseMessage returned and
 * simply see them fail.
 */
#include "streamsvr/protocol/mikey/MikeyMessage.h"

#include "streamsvr/protocol/mikey/MikeyMessagePSK.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {

bool CMikeyMessage::checkAuthentication(CKeyAgreement&) const
{
    reportUnsupported();
    return false;
}

bool CMikeyMessage::setOffer(CKeyAgreement&)
{
    STREAM_LOG(Error, "setOffer unsupport!\n");
    return false;
}

std::unique_ptr<CMikeyMessage> CMikeyMessage::makeResponse(const CKeyAgreement&) const
{
    reportUnsupported();
    return nullptr;
}

void CMikeyMessage::readResponse(CKeyAgreement&) const
{
    reportUnsupported();
}

KeyAgreementKind CMikeyMessage::agreementKind() const
{
    reportUnsupported();
    return KeyAgreementKind::Unsupported;
}

uint32_t CMikeyMessage::csbId() const
{
    // A result of 0 can also be a header's own value; dataType tells a missing header apart.
    const auto* header = findPayload<CMikeyPayloadHDR>();
    return header ? header->csbId() : 0;
}

std::optional<MikeyDataType> CMikeyMessage::dataType() const
{
    const auto* header = findPayload<CMikeyPayloadHDR>();
    return header ? std::optional(header->dataType()) : std::nullopt;
}

void CMikeyMessage::reportUnsupported() const
{
    STREAM_LOG(Error, "param is unsupport!\n");
}

std::unique_ptr<CMikeyMessage> parseMessage(ByteView bytes)
{
    auto payloads = CMikeyPayloads::parse(MikeyPayloadType::Hdr, bytes);
    if (!payloads)
        return nullptr;

    // Parsing starts at a header payload, so the lookup is used without a null check.
    switch (payloads->findPayload<CMikeyPayloadHDR>()->dataType()) {
    case MikeyDataType::PskInit:
    // Offers and verifications share a class, which later chooses its MAC check by the kind of
    // message.
    case MikeyDataType::PskVerification:
        return std::make_unique<CMikeyMessagePSK>(std::move(*payloads));
    case MikeyDataType::Error:
        return std::make_unique<CMikeyMessage>(std::move(*payloads));
    }
    STREAM_LOG_STATIC(Error, "Unimplemented type of message in INVITE\n");
    return nullptr;
}

} // namespace Zarvo::StreamSvr
