#pragma once

#include "streamconvertor/ComponentContext.h"
#include "streamconvertor/ConvertContext.h"

namespace Zarvo::StreamConvertor {

/// Receives a converted stream, block by block.
using ConvertDataProc = std::function<void(ByteView data)>;

/// Opens conversions. All state lives in their contexts, so any thread may call it. A failure leaves `out` untouched.
class CStreamConvManager {
public:
    using ContextPtr = std::unique_ptr<ConvertContext>;

    static ConvertResult openToFile(ConvertType type, const std::string& path, ContextPtr& out, int preheaderlen);
    static ConvertResult openToFile(ConvertType type, ReplacedFile file, ContextPtr& out, int preheaderlen);
    static ConvertResult openToProc(ConvertType type, ConvertOutputProc proc, ContextPtr& out, int preheaderlen);

    /// Only the source type RTP is believed; any other is detected.
    static ConvertResult openToStream(StreamParser::StreamType source, ConvertType type, ConvertDataProc proc,
                                      ContextPtr& out);

    /// For TsNew and PsNew. kBadInput unless the application has registered both components.
    static ConvertResult openComponentContext(ConvertType type, std::unique_ptr<ComponentContext>& out);

private:
    template <class Destination>
    static ConvertResult open(StreamParser::StreamType source, ConvertType type, Destination destination,
                              ContextPtr& out, int preheaderlen);
};

} // namespace Zarvo::StreamConvertor
