#pragma once

#include "streamparser/ParserFrameInfo.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace Zarvo::StreamConvertor {

/// Whether this picture is one of an AVI's, which the parser times by their order: the sound of the file has no times
/// and begins where the first picture is decoded.
inline bool startsUntimedSound(const StreamParser::ParserFrameInfo& picture)
{
    return picture.streamType == StreamParser::StreamType::Avi && picture.presentationTime >= 0;
}

/// A picture whose codec the parser cannot tell, and which cannot begin a file: of those with which a stream cut within
/// a group of pictures begins, before the next key picture's parameter sets.
inline bool tellsNoCodecYet(const StreamParser::ParserFrameInfo& picture)
{
    return picture.frameType == StreamParser::FrameType::Video &&
           picture.encodeType == StreamParser::EncodeType::Unknown && !StreamParser::isKeyFrame(picture.frameSubType);
}

/// Sound that a stream puts before its first picture, while its times place it with that picture or after it: muxers
/// send sound ahead of the pictures. In AVI nothing is timed, and every stream begins at the start of the file: all the
/// sound before its first picture belongs, unless pictures were passed over. It waits until the first picture is
/// written. One thread at a time.
class CEarlySound {
public:
    /// For `release`: all the sound before the first picture belongs.
    static constexpr int64_t kAnyLead = std::numeric_limits<int64_t>::max();

    /// Keeps a copy.
    void hold(const StreamParser::ParserFrameInfo& frame)
    {
        Held& held = m_held.emplace_back(Held{frame, copyOf(frame.payloadBytes())});
        held.frame.setFrameAndPayload(held.data);
    }

    size_t size() const { return m_held.size(); }

    /// Hands `write` all that is held, oldest first.
    template <class Write>
    void releaseAll(const Write& write)
    {
        std::vector<Held> held = std::move(m_held);
        m_held.clear();
        for (const Held& each : held)
            write(each.frame);
    }

    /// The source's time of the first timed sound held, unless pictures were passed over.
    std::optional<int64_t> firstTime() const
    {
        std::optional<int64_t> first;
        for (const Held& each : m_held) {
            if (const int64_t time = each.frame.presentationTime; time >= 0 && !m_passedOver)
                first = std::min(time, first.value_or(time));
        }
        return first;
    }

    /// A picture before the first one written.
    void passOver() { m_passedOver = true; }

    /// Hands `write`, which tells whether it wrote the sound, what belongs with the picture or after it, oldest first,
    /// and forgets the rest. A writer that starts the pictures late where the sound leads them takes timed sound from
    /// up to `longestLead` ticks of 90 kHz before the first picture, and one that places the sound ahead of its first
    /// picture itself (`kAnyLead`) takes all of it, unless pictures were passed over: then the sound that went with
    /// them goes too.
    template <class Write>
    void release(const StreamParser::ParserFrameInfo& firstPicture, const Write& write, int64_t longestLead = 0)
    {
        // Less than a frame of sound ahead of the picture still sounds with it.
        constexpr int64_t kLeeway = 90000 / 25;

        const int64_t lead = m_passedOver ? kLeeway : std::max(kLeeway, longestLead);
        std::vector<Held> held = std::move(m_held);
        m_held.clear();
        for (const Held& each : held) {
            const int64_t time = each.frame.presentationTime;
            // Its pictures may be timed by their order, but never its sound.
            const bool fromTheStart =
                time < 0 && !m_passedOver && each.frame.streamType == StreamParser::StreamType::Avi;
            if ((longestLead == kAnyLead && !m_passedOver) || fromTheStart ||
                (time >= 0 && firstPicture.presentationTime >= 0 && time + lead >= firstPicture.presentationTime))
                m_written |= write(each.frame);
        }
    }

    /// Whether `release` wrote any of the sound: a source may send all of it ahead of the pictures.
    bool written() const { return m_written; }

private:
    struct Held {
        StreamParser::ParserFrameInfo frame;
        Bytes data;
    };

    std::vector<Held> m_held;
    bool m_passedOver = false;
    bool m_written = false;
};

} // namespace Zarvo::StreamConvertor
