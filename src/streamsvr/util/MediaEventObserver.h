#pragma once

#include "mediabase/Bytes.h"

#include <string>
#include <string_view>

namespace Zarvo::StreamSvr {

/// What a stream source hands over with each of its events.
struct StreamEventInfo {
    static constexpr size_t kMaxText = 5120;

    StreamEventInfo() = default;
    /// The text is cut to kMaxText.
    StreamEventInfo(std::string_view eventText, int eventValue) : text(eventText.substr(0, kMaxText)), value(eventValue)
    {
    }

    int kind = 0;     ///< 1 selects media by their order in the SDP, 0 by their control attribute.
    std::string text; ///< The stream's SDP, when the event announces one.
    int value = 0;
    int extra = 0; ///< 1 marks a layered stream.
};

/// Whether the SDP of an event describes pictures.
inline bool describesPictures(const StreamEventInfo& info)
{
    return info.text.find("m=video") != std::string::npos;
}

/// What a media session hands over with an event of one of its tracks.
struct EventParameter {
    static constexpr size_t kMaxDescription = 1024;

    EventParameter() = default;
    /// A description above kMaxDescription bytes is logged and left out.
    EventParameter(int track, ByteView bytes);
    EventParameter(int track, std::string_view text);

    int type = 0; ///< The track.
    std::string description;
};

/// A frame of tracks 0 to 2 went missing on its way out.
constexpr int kEventLostFrame = 9;

/// How a media session reports to its owner. Calls come from the source's, the sender's and the reactor's threads.
/// Either record may be null, and the result is ignored.
class IMediaEventObserver {
public:
    virtual ~IMediaEventObserver() = default;

    /// An event of the stream source.
    virtual int onEvent(int /*event*/, StreamEventInfo* /*info*/) { return -1; }
    /// An event of the transport.
    virtual int onEvent(int /*event*/, EventParameter* /*parameter*/) { return -1; }
};

} // namespace Zarvo::StreamSvr
