#pragma once

#include "streampackage/ps/ProgramStream.h"
#include "streamparser/ParserFrameInfo.h"

#include <algorithm>
#include <cstdlib>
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

/// How long a frame of sound lasts, in ticks of 90 kHz: by its codec's frame headers, or by its samples where they
/// are plain; 0 where neither tells.
inline int64_t soundTicksOf(const StreamParser::ParserFrameInfo& sound)
{
    using enum StreamParser::EncodeType;
    const ByteView data = sound.payloadBytes();
    if (sound.encodeType == Aac || StreamParser::isMpegAudio(sound.encodeType)) {
        const auto type =
            sound.encodeType == Aac ? StreamPackage::MpegStreamType::Aac : StreamPackage::MpegStreamType::MpegAudio;
        return static_cast<int64_t>(StreamPackage::soundTicks(type, data).value_or(0));
    }
    // G.711 is a byte a sample whatever the frame states.
    const bool byteASample = sound.encodeType == G711A || sound.encodeType == G711U || sound.encodeType == Pcm8 ||
                             sound.encodeType == Audio8Bit;
    if (!byteASample && sound.encodeType != Pcm16)
        return 0;
    const int64_t bytesPerSecond = int64_t{sound.sampleRate} * std::max(sound.channels, 1) * (byteASample ? 1 : 2);
    return bytesPerSecond > 0 ? static_cast<int64_t>(data.size()) * 90000 / bytesPerSecond : 0;
}

/// Whether `sound` is a ZVAV's, which times it by the frames' order alone: sound before the first picture plays until
/// that picture is decoded.
inline bool leadsByItsLength(const StreamParser::ParserFrameInfo& sound)
{
    using enum StreamParser::StreamType;
    return sound.presentationTime < 0 && (sound.streamType == ZVAV || sound.streamType == ZVAVLayered);
}

/// Sound that a stream puts before its first picture, while its times place it with that picture or after it: muxers
/// send sound ahead of the pictures. In AVI nothing is timed, and every stream begins at the start of the file: all the
/// sound before its first picture belongs, unless pictures were passed over. So does a ZVAV's, which leads the first
/// picture by its length. It waits until the first picture is written. One thread at a time.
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

    /// How long the sound that leads by its length lasts, in ticks of 90 kHz, unless pictures came before it.
    int64_t lengthOfLead() const
    {
        int64_t ticks = 0;
        for (const Held& each : m_held)
            ticks += leadsByItsLength(each.frame) && !m_passedOver && !m_leftOut ? soundTicksOf(each.frame) : 0;
        return ticks;
    }

    /// How far the sound that leads by its length starts ahead of `firstPicture`, in ticks of 90 kHz: by the first
    /// sound's millisecond stamp against the picture's, where the two are on one clock, else by how long it lasts. The
    /// kit's own frames stamp their sound and pictures on one clock; the last frame of sound before a key picture may
    /// be stamped beside it, and so lasts into it.
    int64_t stampedLead(const StreamParser::ParserFrameInfo& firstPicture) const
    {
        const int64_t length = lengthOfLead();
        const auto first = std::ranges::find_if(m_held, [](const Held& each) { return leadsByItsLength(each.frame); });
        if (length == 0 || first == m_held.end() || !leadsByItsLength(firstPicture))
            return length;
        // The stamps are milliseconds of 16 bits: they wrap.
        constexpr int64_t kTicksPerMs = 90;
        const auto apart = static_cast<uint16_t>(static_cast<uint16_t>(firstPicture.timestamp) -
                                                 static_cast<uint16_t>(first->frame.timestamp));
        const int64_t stamped = int64_t{apart} * kTicksPerMs;
        // Stamps of another clock lie anywhere: those of this one lie within a second of what the sound lasts, as
        // where a frame of it was lost.
        constexpr int64_t kOneClock = 90000;
        return std::abs(stamped - length) <= kOneClock ? stamped : length;
    }

    /// `stampedLead` before `firstPicture` where that picture has been timed by its place in the order shown: measured
    /// against its stamp, as though it had come untimed.
    int64_t stampedLeadOfTimed(StreamParser::ParserFrameInfo firstPicture) const
    {
        firstPicture.presentationTime = -1;
        return stampedLead(firstPicture);
    }

    /// A picture before the first one written.
    void passOver() { m_passedOver = true; }

    /// A picture before the first one written that is left out as though it were not there, as those of a stream cut
    /// within a group of pictures: the sound beside it stays where its times place it, but what only its order
    /// places no longer leads the first picture.
    void leaveOut() { m_leftOut = true; }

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
            const bool fromTheStart = time < 0 && !m_passedOver &&
                                      (each.frame.streamType == StreamParser::StreamType::Avi ||
                                       (leadsByItsLength(each.frame) && !m_leftOut));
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
    bool m_leftOut = false;
    bool m_written = false;
};

} // namespace Zarvo::StreamConvertor
