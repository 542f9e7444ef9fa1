#pragma once

#include "streamparser/ParserFrameInfo.h"

#include <algorithm>
#include <deque>

namespace Zarvo::StreamConvertor {

/// Puts timed pictures and sound in the order of their times, as a camera sends them: muxers place sound up to a second
/// behind or ahead of the pictures beside it, while the readers of a format that times its sound by the frames' order
/// place it where it comes. Pictures keep the order in which they are decoded, and are timed by their decoding; each
/// kind keeps its own order. Untimed frames go as they come, behind all that waits, and so do all until the source
/// shows that it has sound. One thread at a time.
class CFramesInTimeOrder {
public:
    /// The source has sound: from now on the frames wait for their turn.
    void expectSound() { m_expectsSound = true; }

    /// Hands `write` every frame, `frame` among them, whose turn has come.
    template <class Write>
    void add(const StreamParser::ParserFrameInfo& frame, const Write& write)
    {
        const int64_t time = timeOf(frame);
        if (time < 0 || !m_expectsSound) {
            releaseAll(write);
            write(frame);
            return;
        }
        const bool picture = frame.frameType == StreamParser::FrameType::Video;
        std::deque<Held>& queue = picture ? m_pictures : m_sound;
        Held& held = queue.emplace_back(Held{frame, copyOf(frame.payloadBytes()), time});
        held.frame.setFrameAndPayload(held.data);
        int64_t& latest = picture ? m_latestPicture : m_latestSound;
        latest = std::max(latest, time);
        releaseDue(write);
    }

    /// Hands `write` all that waits, in its order.
    template <class Write>
    void releaseAll(const Write& write)
    {
        while (!m_pictures.empty() || !m_sound.empty())
            writeNext(write);
    }

private:
    struct Held {
        StreamParser::ParserFrameInfo frame;
        Bytes data;
        int64_t time = 0; ///< Its place, in ticks of 90 kHz.
    };

    /// Muxers send sound up to a second behind or ahead of the pictures beside it: a frame that has waited as long
    /// behind the latest of its kind will see nothing of the other kind come before it.
    static constexpr int64_t kWidestGap = 90000;

    /// In ticks of 90 kHz; -1 for a frame that goes as it comes.
    static int64_t timeOf(const StreamParser::ParserFrameInfo& frame)
    {
        using StreamParser::FrameType;
        if (frame.frameType == FrameType::Video)
            return frame.decodeTime >= 0 ? frame.decodeTime : frame.presentationTime;
        return frame.frameType == FrameType::Audio ? frame.presentationTime : -1;
    }

    template <class Write>
    void releaseDue(const Write& write)
    {
        for (;;) {
            if (!m_pictures.empty() && !m_sound.empty()) {
                writeNext(write);
                continue;
            }
            const bool picture = !m_pictures.empty();
            const std::deque<Held>& queue = picture ? m_pictures : m_sound;
            if (queue.empty() || queue.front().time + kWidestGap >= (picture ? m_latestPicture : m_latestSound))
                return;
            writeNext(write);
        }
    }

    /// Writes the earlier of the two first frames; a picture before sound of its own time, which plays from it.
    template <class Write>
    void writeNext(const Write& write)
    {
        const bool picture =
            m_sound.empty() || (!m_pictures.empty() && m_pictures.front().time <= m_sound.front().time);
        std::deque<Held>& queue = picture ? m_pictures : m_sound;
        Held held = std::move(queue.front());
        queue.pop_front();
        held.frame.setFrameAndPayload(held.data);
        write(held.frame);
    }

    bool m_expectsSound = false;
    std::deque<Held> m_pictures;
    std::deque<Held> m_sound;
    int64_t m_latestPicture = 0;
    int64_t m_latestSound = 0;
};

} // namespace Zarvo::StreamConvertor
