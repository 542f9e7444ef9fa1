#pragma once

#include "infra/Function.h"
#include "infra/Packet.h"
#include "infra/Time.h"
#include "infra/component/Errors.h"
#include "infra/component/Unknown.h"

#include <json/forwards.h>

#include <string>

namespace Zarvo::Stream {

/// The device's own live streams and its recordings.
inline constexpr Component::ClassID kLocalRealStream = "Local.MediaRealStream";
inline constexpr Component::ClassID kLocalFileStream = "Local.MediaFileStream";

/// A stream to pull ZVAV frames from: a live one or a recording, on this device or on another. The device implements it
/// for its own streams and the kit for RTSP.
///
/// Any thread may call it, also from inside a procedure. Each implements only the operations that suit it.
class IStreamSource : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "StreamSource";

    /// The packet has the header of a `Stream::CMediaFrame`. An empty one says that the stream has ended or broken off.
    using Proc = Infra::TFunction1<void, const Memory::CPacket&>;

    enum class Origin { Begin = 0, End = 2 };

    /// The value of `getPacketType` for a recording's last frame.
    static constexpr int kLastPacket = 1;

    /// Each answers null when there is no such stream. `protocol` names a family of addresses, such as "Zarvo3".
    class IFactory : public Component::IFactoryUnknown {
    public:
        /// A live stream. Channels count from 0.
        virtual IStreamSource* create(int /*channel*/, int /*subtype*/, std::string_view /*protocol*/)
        {
            return nullptr;
        }
        /// The recordings that match "Channel", "VideoStream", "StartTime", "EndTime" and perhaps "Count". An ONVIF
        /// replay gives an array of such objects.
        virtual IStreamSource* create(const Json::Value& /*search*/, std::string_view /*protocol*/) { return nullptr; }
        virtual IStreamSource* create(const std::string& /*fileName*/, std::string_view /*protocol*/)
        {
            return nullptr;
        }
    };

    /// Frames come one at a time, on a thread of the stream's.
    virtual bool start(const Proc& proc) = 0;
    /// When this returns, `proc` is not running on another thread and will not run again.
    virtual bool stop(const Proc& proc) = 0;

    virtual bool pause() { return Component::notImplemented(); }
    virtual bool resume() { return Component::notImplemented(); }
    /// Goes on after the last frame was delivered.
    virtual bool playRepeat() { return Component::notImplemented(); }
    virtual bool stepFrame(int /*frames*/) { return Component::notImplemented(); }
    virtual bool setSpeed(float /*speed*/) { return Component::notImplemented(); }
    virtual bool getSpeed(float& /*speed*/) { return Component::notImplemented(); }

    virtual bool seek(int64_t /*bytes*/, Origin /*origin*/) { return Component::notImplemented(); }
    virtual bool seekBySeconds(int /*seconds*/, Origin /*origin*/) { return Component::notImplemented(); }
    virtual bool seekByTime(const Infra::CTime& /*time*/) { return Component::notImplemented(); }
    /// Plays no more than this span.
    virtual bool limit(const Infra::CTime& /*begin*/, const Infra::CTime& /*end*/)
    {
        return Component::notImplemented();
    }
    /// That of the current position.
    virtual bool getTime(Infra::CTime& /*time*/) { return Component::notImplemented(); }
    /// How long the whole recording plays, from its first frame to the end of its last: finer than its times, which
    /// count whole seconds.
    virtual bool getLength(int64_t& /*milliseconds*/) { return Component::notImplemented(); }

    /// Of the packet being delivered.
    virtual bool getPacketType(int& /*type*/) { return Component::notImplemented(); }
    /// "AudioEnable", and in "Audio" the "Channels" (an array of their numbers), "Compression" and "Frequency".
    virtual bool getEncodeFormat(Json::Value& /*format*/) { return Component::notImplemented(); }
    /// The error with which the stream ended, or -1.
    virtual bool getState(int& /*error*/) { return Component::notImplemented(); }
    virtual bool setOption(const Json::Value& /*options*/) { return Component::notImplemented(); }
    /// Makes the next picture a key frame.
    virtual bool forceIFrame() { return Component::notImplemented(); }
};

} // namespace Zarvo::Stream
