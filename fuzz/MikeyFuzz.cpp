// A MIKEY message, given to a responder, and then taken as an offer as if its MAC had been right.

#include "infra/Base64.h"
#include "infra/Print.h"
#include "streamsvr/protocol/mikey/KeyAgreementPSK.h"
#include "streamsvr/protocol/mikey/Mikey.h"
#include "streamsvr/util/LogPrinter.h"

#include <cstdlib>

using namespace Zarvo;
using namespace Zarvo::StreamSvr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CLogPrinter::instance().setStdoutOutput(false);
    Infra::setPrintLevel(Infra::PrintLevel::Off);

    CMikey responder;
    responder.SetMikeyConfig(KeyExchangeType::PreSharedKey, "a key that signed no case");
    // Neither call may succeed: whatever the input holds, authentication under this key has to be
    // refused, and a responder that refused its message must have no TEK to give.
    if (responder.ResponderAuthenticate(Utils::Base64::encode(ByteView(data, size))) || responder.GenerateTEK(0))
        std::abort();

    const auto message = parseMessage({data, size});
    if (!message)
        return 0;
    for (const auto& payload : message->payloads())
        payload->debugDump();

    CKeyAgreementPSK agreement(asBytes("key"));
    message->readResponse(agreement);
    // Nothing checks a MAC on this path, so the offer code sees input that the responder above
    // turns away. The SSRC 5 is fixed and need not occur in the offer.
    if (message->setOffer(agreement)) {
        agreement.makeTek(agreement.csIdForSsrc(5), 16);
        const auto response = message->makeResponse(agreement);
        // Having no response is acceptable, but one that was made must parse again from its own
        // encoded bytes.
        if (response && !parseMessage(response->encodedBytes()))
            std::abort();
    }
    return 0;
}
