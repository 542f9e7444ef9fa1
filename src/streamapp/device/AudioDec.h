// The device's speaker. The device implements these, for calls from any thread.
#pragma once

#include "infra/Function.h"
#include "infra/component/Unknown.h"
#include "mediabase/Bytes.h"

#include <memory>

namespace Zarvo::Media {

/// Decodes and plays the audio of one talker.
class IAudioDecChannel {
public:
    virtual ~IAudioDecChannel() = default;

    virtual bool start() = 0;
    virtual void stop() = 0;
    /// One whole ZVAV audio frame. Negative on failure.
    virtual int put(ByteView frame, float speed) = 0;
};

class IAudioDec : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "AudioDec";

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IAudioDec* create() = 0;
    };

    /// For what the device has to say about a channel.
    using SignalProc = Infra::TFunction1<void, int /*signal*/>;

    /// Null when the speaker cannot be had.
    virtual std::unique_ptr<IAudioDecChannel> openChannel(const SignalProc& proc) = 0;
    /// Comes once for each channel, after it was stopped.
    virtual void closeChannel() = 0;
};

} // namespace Zarvo::Media
