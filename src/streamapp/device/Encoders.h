// The device's video and audio encoders. The device implements them, for calls from any thread. Channels count from 0.
#pragma once

#include "infra/Function.h"
#include "infra/Packet.h"
#include "infra/component/Unknown.h"

namespace Zarvo::Media {

/// The packet has the header of a `Stream::CMediaFrame` and holds a ZVAV frame or, for video, a piece of one.
using EncoderProc = Infra::TFunction2<void, int /*channel*/, const Memory::CPacket&>;

/// Feeds any number of procedures, one packet at a time, on a thread of its own.
class IDevEncoder : public Component::IUnknown {
public:
    virtual bool start(const EncoderProc& proc) = 0;
    /// When this returns, `proc` is not running on another thread and will not run again.
    virtual bool stop(const EncoderProc& proc) = 0;
};

class IDevVideoEnc : public IDevEncoder {
public:
    static constexpr std::string_view kInterfaceName = "DevVideoEnc";

    class IFactory : public Component::IFactoryUnknown {
    public:
        /// Null when the device has no such stream. The server always asks for group 0.
        virtual IDevVideoEnc* create(int channel, int group, int subtype) = 0;
    };

    /// Makes the next picture a key frame. It may be called from inside a procedure.
    virtual bool forceIFrame() = 0;
};

/// Its procedures get the number of the audio channel.
class IDevAudioEnc : public IDevEncoder {
public:
    static constexpr std::string_view kInterfaceName = "DevAudioEnc";

    class IFactory : public Component::IFactoryUnknown {
    public:
        /// Null when the device has no such stream.
        virtual IDevAudioEnc* create(int channel, int subtype) = 0;
    };
};

} // namespace Zarvo::Media
