#pragma once

#include "mediabase/Bytes.h"
#include "streamparser/Codes.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace Zarvo::StreamPackage {

/// The first frames of a source wait for its first sound, or for two seconds of pictures without: muxers put sound up
/// to a second behind the pictures beside it, and a writer that saw the pictures first could no longer place the sound
/// that starts ahead of them. Where the source is read from storage and its sound is known to come later, the wait may
/// last longer, as far as the memory it holds allows. `Frame` is a frame record with its type, presentation time,
/// duration and rate, whose payload `Payload` reads and `SetPayload` points elsewhere. One thread at a time.
template <class Frame, ByteView (Frame::*Payload)() const, void (Frame::*SetPayload)(ByteView)>
class TWaitForSound {
public:
    /// A frame that waits, with a copy of its data.
    struct Held {
        Frame frame;
        Bytes data;
        size_t arrival = 0; ///< How many frames waited before it.
    };

    /// How long the pictures wait for the first sound unless told otherwise, in ticks of 90 kHz.
    static constexpr int64_t kUsualWait = int64_t{90000} * 2;
    /// The most that the frames which wait may hold: past it, the wait ends whatever it was told.
    static constexpr size_t kMostHeld = size_t{64} * 1024 * 1024;

    bool waiting() const { return m_held.has_value(); }

    /// Lets the pictures wait up to `ticks` of 90 kHz for the first sound, no less than usual: for a source whose sound
    /// is known to come that late.
    void waitUpTo(int64_t ticks) { m_longestWait = std::max(ticks, kUsualWait); }

    /// What waits, in the order it came.
    const std::vector<Held>& held() const
    {
        static const std::vector<Held> kNone;
        return m_held ? *m_held : kNone;
    }

    /// Keeps a copy of `frame`. Whether the wait is over: sound came, or the pictures held last long enough. A writer
    /// that holds on past that for frames of its own finds it over for each.
    bool hold(const Frame& frame)
    {
        const size_t arrival = m_held->size();
        Held& held = m_held->emplace_back(Held{frame, copyOf((frame.*Payload)()), arrival});
        (held.frame.*SetPayload)(held.data);
        if (frame.frameType == StreamParser::FrameType::Audio) {
            m_soundCame = true;
        } else {
            m_heldDuration += lengthOf(frame);
            m_heldBytes += held.data.size();
        }
        return m_soundCame || m_heldDuration >= m_longestWait || m_heldBytes >= kMostHeld;
    }

    /// What waited, in the order it came; from now on nothing waits.
    std::vector<Held> release()
    {
        std::vector<Held> held = m_held ? std::move(*m_held) : std::vector<Held>();
        m_held.reset();
        return held;
    }

    /// As `release`, but with the sound that `begins`, the first picture that the writer can begin with, shows ahead of
    /// that picture: a writer that has seen the picture could no longer place it ahead. With `untimedSoundToo`, untimed
    /// sound beside timed pictures that a decoder holds back goes ahead as well: it starts where the first of them is
    /// decoded, before that one is shown.
    template <class Begins>
    std::vector<Held> releaseSoundFirst(const Begins& begins, bool untimedSoundToo = false)
    {
        std::vector<Held> held = release();
        const auto first = std::ranges::find_if(held, [&](const Held& each) {
            return each.frame.frameType == StreamParser::FrameType::Video && begins(each.frame);
        });
        if (first != held.end() && first->frame.presentationTime >= 0) {
            const int64_t shown = first->frame.presentationTime;
            const bool untimedAhead = untimedSoundToo && first->frame.reorderFrames > 0;
            std::stable_partition(first, held.end(), [shown, untimedAhead](const Held& each) {
                const int64_t time = each.frame.presentationTime;
                return each.frame.frameType == StreamParser::FrameType::Audio &&
                       (time >= 0 ? time < shown : untimedAhead);
            });
        }
        // Their data moved with them.
        for (Held& each : held)
            (each.frame.*SetPayload)(each.data);
        return held;
    }

    /// Gives what `releaseSoundFirst` releases to `write`, in its order. What `write` answered for the frame that came
    /// last, the one that ended the wait, wherever it went.
    template <class Begins, class Write>
    bool writeSoundFirst(const Begins& begins, const Write& write)
    {
        std::vector<Held> held = releaseSoundFirst(begins);
        bool lastWritten = false;
        for (const Held& each : held) {
            const bool written = write(each.frame);
            if (each.arrival + 1 == held.size())
                lastWritten = written;
        }
        return lastWritten;
    }

    /// How long a picture counts for in the wait, in ticks of 90 kHz.
    static int64_t lengthOf(const Frame& picture)
    {
        constexpr int64_t kTicksPerSecond = 90000;
        if (picture.frameDuration > 0)
            return picture.frameDuration;
        return kTicksPerSecond / (picture.frameRate > 0 ? int64_t{picture.frameRate} : StreamParser::kDefaultFrameRate);
    }

private:
    std::optional<std::vector<Held>> m_held = std::vector<Held>();
    int64_t m_heldDuration = 0; ///< Of the pictures held.
    size_t m_heldBytes = 0;     ///< Of the pictures held.
    int64_t m_longestWait = kUsualWait;
    bool m_soundCame = false;
};

} // namespace Zarvo::StreamPackage
