// The two components that an application provides for the "ts_new" and "ps_new" conversions. The kit registers
// neither. They are called on the thread that drives the conversion.
#pragma once

#include "streamconvertor/StreamConvertor.h"

namespace Zarvo::StreamConvertor {

/// Cuts the application's stream into frames and describes each.
class IStreamParser : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "StreamParser";

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IStreamParser* create(std::string_view streamType) = 0;
    };

    /// Gets all bytes since the last input that gave a frame. They stay valid while its frames are taken.
    virtual bool inputData(ByteView data) = 0;

    /// False when no frame is left. The keys are at least "headerlen", "framebodylen", "frametype", "framesubtype",
    /// "encodetype", "samplespersec", "bitspersample" and "channels".
    virtual bool getFrame(OptionMap& keys, DataPtr& frame) = 0;
};

/// Wraps one described frame at a time into the container of the conversion.
class IStreamPackage : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "StreamPackage";

    class IFactory : public Component::IFactoryUnknown {
    public:
        /// "ts" or "ps".
        virtual IStreamPackage* create(std::string_view container) = 0;
    };

    virtual bool packFrame(ByteView frame, const OptionMap& keys, Memory::CPacket& out) = 0;
};

} // namespace Zarvo::StreamConvertor
