/*
 * Publishes the three converter components by creating one lasting factory for each, whose
 * constructor registers it under its interface's name, and then adds the texts for four error
 * codes.
 */
#include "infra/Immortal.h"
#include "streamconvertor/components/FileToFile.h"
#include "streamconvertor/components/StreamToFile.h"
#include "streamconvertor/components/StreamToStream.h"

namespace Zarvo::StreamConvertor {

namespace {

/// Never destroyed, since a download may be starting while the process exits.
template <class Interface, class Implementation>
class CFactory : public Interface::IFactory {
public:
    CFactory() { this->registerInterface(Interface::kInterfaceName); }

    Component::ClassID classId() const final { return Component::kLocalClass; }

    Interface* create(std::string_view sourceName, std::string_view destinationName) override
    {
        // Null when there is no memory for the object itself. It has to come from plain `new`,
        // since destroy() ends a component with `delete this`.
        return new (std::nothrow) Implementation(sourceName, destinationName);
    }
};

} // namespace

void registerComponents()
{
    Infra::immortal<CFactory<IStreamToStream, CStreamToStream>>();
    Infra::immortal<CFactory<IStreamToFile, CStreamToFile>>();
    Infra::immortal<CFactory<IFileToFile, CFileToFile>>();

    Infra::registerErrorText(kNoHandle, "Can’t Create Handle, seriously");
    Infra::registerErrorText(kCannotOpenFile, "Can’t Open File, seriously");
    Infra::registerErrorText(kBadInput, "Input Param Error, normal");
    Infra::registerErrorText(kNoPacket, "Can’t Get Packet, skip");
}

} // namespace Zarvo::StreamConvertor
