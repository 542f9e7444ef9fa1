#pragma once

#include "streamconvertor/formats/PackerStreamConv.h"
#include "streamparser/core/PictureOrder.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace Zarvo::StreamConvertor {

/// Whether the frame is one of the kit's own, which come in the order decoded and carry millisecond stamps for times.
inline bool isKitFrame(const StreamParser::ParserFrameInfo& frame)
{
    return frame.streamType == StreamParser::StreamType::ZVAV ||
           frame.streamType == StreamParser::StreamType::ZVAVLayered;
}

/// Times the pictures of the kit's own frames, which come in the order decoded, by their place in the order shown where
/// their stream reorders them: each is shown as late as a decoder that holds back the pictures that the stream says
/// would show it. One thread at a time.
class COrderShownPictures {
public:
    /// Of the next picture: where its stream reorders pictures, its decode and presentation times, a picture's length
    /// apart in either order. The rate that such a stream states may change from one picture to the next: the pictures
    /// keep the length of the first that can begin a file, and are left as they are before it.
    void time(StreamParser::ParserFrameInfo& picture)
    {
        if (m_pictureLength == 0) {
            const StreamPackage::PackageFrameInfo record = CPackerStreamConv::videoRecord(picture);
            if (StreamPackage::isSyncPicture(record.frameSubtype))
                m_pictureLength = static_cast<int32_t>(record.frameDurationOrDefault());
        }
        if (m_pictureLength == 0)
            return;
        picture.frameDuration = m_pictureLength;
        m_order.timeDecodeOrdered(picture);
    }

    /// A copy of the frame, timed by `time` where it is one of the kit's own pictures that this times; other frames,
    /// and pictures that it leaves untimed, as they came.
    StreamParser::ParserFrameInfo shown(const StreamParser::ParserFrameInfo& frame)
    {
        StreamParser::ParserFrameInfo timed = frame;
        if (frame.frameType == StreamParser::FrameType::Video && isKitFrame(frame))
            time(timed);
        return timed.presentationTime >= 0 ? timed : frame;
    }

    /// In ticks of 90 kHz; 0 before the first picture that can begin a file.
    int32_t pictureLength() const { return m_pictureLength; }
    /// The pictures after this one are timed at that length, where their own times tell it better than the rate.
    void setPictureLength(int32_t ticks) { m_pictureLength = ticks; }

    /// Of the picture that begins the output, where `time` gave it a presentation time.
    void begin(const StreamParser::ParserFrameInfo& picture)
    {
        if (picture.presentationTime >= 0)
            m_firstShown = ShownStamp{static_cast<uint16_t>(picture.timestamp), picture.presentationTime};
    }

    /// The first sound after `begin`, which is as untimed as the pictures were, on their clock: by its stamp's distance
    /// from that picture's, so that it keeps its place beside the first picture shown; those after it follow it.
    StreamParser::ParserFrameInfo onPictureClock(const StreamParser::ParserFrameInfo& sound)
    {
        StreamParser::ParserFrameInfo timed = sound;
        if (!m_firstShown || sound.presentationTime >= 0 || std::exchange(m_timedSound, true))
            return timed;
        // The stamps are milliseconds of 16 bits: they wrap.
        const auto since = static_cast<int16_t>(static_cast<uint16_t>(sound.timestamp) - m_firstShown->stamp);
        constexpr int64_t kTicksPerMs = 90;
        timed.presentationTime = std::max<int64_t>(m_firstShown->presentationTime + since * kTicksPerMs, 0);
        return timed;
    }

private:
    struct ShownStamp {
        uint16_t stamp = 0;
        int64_t presentationTime = 0;
    };
    std::optional<ShownStamp> m_firstShown;
    bool m_timedSound = false;
    StreamParser::CPictureOrder m_order;
    int32_t m_pictureLength = 0;
};

} // namespace Zarvo::StreamConvertor
