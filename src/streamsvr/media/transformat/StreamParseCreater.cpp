/*
 * Makes transformats through a registered component, without callers naming the concrete classes.
 * initStreamSvrParseCreaterComponent constructs a factory that registers itself, and
 * createRegisteredTransformat then looks the creator up by interface and passes the pair of forms
 * on. The registration has to come first, or the lookup finds no creator from here.
 */
#include "streamsvr/media/transformat/StreamParseCreater.h"

#include "infra/Immortal.h"
#include "infra/component/Component.h"
#include "infra/component/Errors.h"
#include "streamsvr/media/transformat/TransformatRtpRaw.h"
#include "streamsvr/media/transformat/TransformatZV.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {
namespace {

class CStreamParseCreater final : public IStreamParseCreater {
public:
    // Matches the plain new in the factory's create; the object must not be touched after this
    // call.
    void destroy() override { delete this; }
    Component::ComponentVersion getVersion() const override { return {kInterfaceName, 1, 0, 0, "$Rev: 0 $", __DATE__}; }

    TransformatPtr createTransformat(SessionPacketType source, SessionPacketType destination) override
    {
        switch (source) {
        case SessionPacketType::Zvav:
            return std::make_unique<CTransformatZV>(destination);
        case SessionPacketType::ZvavInterleaved:
            return std::make_unique<CTransformatZVInterleave>(destination);
        // Both RTP forms share one class, which therefore also receives the source. The
        // destination is passed on unchecked in each case.
        case SessionPacketType::Rtp:
        case SessionPacketType::ZvavOverRtp:
            return std::make_unique<CTransformatRtpRaw>(destination, source);
        default:
            STREAM_LOG(Error, "undefined src type: %d\n", static_cast<int>(source));
            return nullptr;
        }
    }
};

class CStreamParseCreaterFactory final : public IStreamParseCreater::IFactory {
public:
    CStreamParseCreaterFactory() { registerInterface(IStreamParseCreater::kInterfaceName); }
    ~CStreamParseCreaterFactory() override { unregisterInterface(IStreamParseCreater::kInterfaceName); }

    Component::ClassID classId() const override { return Component::kLocalClass; }
    IStreamParseCreater* create() override { return new CStreamParseCreater; }
};

} // namespace

// Reached only through a creator that does not override it, and yields null just as an unsupported
// source does.
TransformatPtr IStreamParseCreater::createTransformat(SessionPacketType /*source*/, SessionPacketType /*destination*/)
{
    Component::notImplemented();
    return nullptr;
}

void initStreamSvrParseCreaterComponent()
{
    STREAM_LOG_STATIC(Info, "[StreamAppComponent] initStreamSvrParseCreaterComponent \n");
    Infra::immortal<CStreamParseCreaterFactory>();
}

TransformatPtr createRegisteredTransformat(SessionPacketType source, SessionPacketType destination)
{
    const auto creator = Component::getComponentInstance<IStreamParseCreater>();
    // A null from the creator is returned as it is; the error below covers only a missing creator.
    if (creator)
        return creator->createTransformat(source, destination);
    STREAMSVR_LOG_STATIC(Error,
                         "<srcPacketType:%d, dstPacketType:%d> createComponentObject<IStreamParseCreater>  failed!\n",
                         static_cast<int>(source), static_cast<int>(destination));
    return nullptr;
}

} // namespace Zarvo::StreamSvr
