// The component that makes the library's own transformats. Any thread may call.
#pragma once

#include "infra/component/Unknown.h"
#include "streamsvr/media/transformat/Transformat.h"

namespace Zarvo::StreamSvr {

class IStreamParseCreater : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "IStreamSvrStreamParseCreater";

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IStreamParseCreater* create() = 0;
    };

    /// Null for a source form that has no transformat. An unfit destination shows at `setParameter`.
    virtual TransformatPtr createTransformat(SessionPacketType source, SessionPacketType destination);
};

/// Registers the library's creator under the class "Local", once per process.
void initStreamSvrParseCreaterComponent();

/// Asks the registered creator. Null when there is none, or when it makes none.
TransformatPtr createRegisteredTransformat(SessionPacketType source, SessionPacketType destination);

} // namespace Zarvo::StreamSvr
