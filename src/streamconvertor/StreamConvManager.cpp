/*
 * Opens conversions for the different kinds of destination. The public openers bring their
 * destination into a form that ConvertContext accepts and share one template that builds and opens
 * it, while openComponentContext instead pairs two components of the application. In both cases
 * out is set only on success.
 */
#include "streamconvertor/StreamConvManager.h"

namespace Zarvo::StreamConvertor {

using StreamParser::StreamType;

template <class Destination>
ConvertResult CStreamConvManager::open(StreamType source, ConvertType type, Destination destination, ContextPtr& out,
                                       int preheaderlen)
{
    // Memory can run out while the context is built or while it opens. Both become a result code
    // here, and the unfinished context is destroyed on the way out.
    try {
        auto context = std::make_unique<ConvertContext>(std::move(destination));
        const ConvertResult result = context->open(source, type, preheaderlen);
        if (result == kOk)
            out = std::move(context);
        return result;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

ConvertResult CStreamConvManager::openToFile(ConvertType type, const std::string& path, ContextPtr& out,
                                             int preheaderlen)
{
    return open(StreamType::Unknown, type, path, out, preheaderlen);
}

ConvertResult CStreamConvManager::openToFile(ConvertType type, ReplacedFile file, ContextPtr& out, int preheaderlen)
{
    return open(StreamType::Unknown, type, std::move(file), out, preheaderlen);
}

ConvertResult CStreamConvManager::openToProc(ConvertType type, ConvertOutputProc proc, ContextPtr& out,
                                             int preheaderlen)
{
    // CConvertOutput takes an empty proc to mean that it writes to a file, and it would have no
    // path for one.
    return proc ? open(StreamType::Unknown, type, std::move(proc), out, preheaderlen) : kBadInput;
}

ConvertResult CStreamConvManager::openToStream(StreamType source, ConvertType type, ConvertDataProc proc,
                                               ContextPtr& out)
{
    // The wrapper below is never empty, even around an empty proc, so the test has to come before
    // it.
    if (!proc)
        return kBadInput;
    ConvertOutputProc withoutPosition = [proc = std::move(proc)](const auto& block) { proc(block.bytes()); };
    return open(source, type, std::move(withoutPosition), out, 0);
}

ConvertResult CStreamConvManager::openComponentContext(ConvertType type, std::unique_ptr<ComponentContext>& out)
{
    using Component::createComponentObject;
    using Component::kLocalClass;
    auto parser = createComponentObject<IStreamParser>(kLocalClass, {}, "UNKNOWN");
    // Any type other than TsNew gets the "ps" packer, so the caller must have sorted out the other
    // conversions before.
    auto packer = createComponentObject<IStreamPackage>(kLocalClass, {}, type == ConvertType::TsNew ? "ts" : "ps");
    if (!parser || !packer)
        return kBadInput;
    out = std::make_unique<ComponentContext>(std::move(parser), std::move(packer));
    return kOk;
}

} // namespace Zarvo::StreamConvertor
