// Sound that comes before the first picture, kept for the packers whose containers begin with a picture.
#pragma once

#include "streampackage/PackageRecords.h"

#include <optional>
#include <vector>

namespace Zarvo::StreamPackage {

/// Sound that comes before the first picture waits for it: a container that begins with a picture, or whose readers
/// take the streams for what comes with the first picture, can place the sound only once the picture is known. What
/// waits is bounded: some tens of seconds of sound. One thread at a time.
class CSoundBeforePictures {
public:
    /// `writtenSize` tells the most bytes that the container makes of a frame of sound.
    explicit CSoundBeforePictures(size_t (*writtenSize)(ByteView payload)) : m_writtenSize(writtenSize) {}

    /// Keeps a copy. False where there is too much to keep, and nothing was kept.
    bool hold(const PackageFrameInfo& frame);

    bool empty() const { return m_held.empty(); }

    /// Forgets all that waits.
    void drop()
    {
        m_held.clear();
        m_size = 0;
    }

    /// The most that writing all that waits makes.
    size_t size() const { return m_size; }

    /// Hands `write` all that waits and then `frame`, unless it too waits for the first picture.
    template <class Write>
    void pass(const PackageFrameInfo& frame, bool afterPictures, const Write& write)
    {
        if (!afterPictures && hold(frame))
            return;
        release(write);
        write(frame);
    }

    /// Hands each frame that waits to `write`, oldest first.
    template <class Write>
    void release(const Write& write)
    {
        std::vector<Held> held = std::move(m_held);
        m_held.clear();
        m_size = 0;
        for (Held& each : held) {
            each.frame.setPayload(each.data);
            write(each.frame);
        }
    }

    /// How far ahead of `firstPicture`, a time on the source's clock, the sound that waits starts, in ticks of 90 kHz:
    /// 0 where it does not, or has no times. At most `kLongestTrackOffset`: the sound that starts further ahead is
    /// forgotten.
    int64_t leadOver(std::optional<int64_t> firstPicture);

    /// Whether untimed sound waits for `firstPicture`, a timed one that a decoder holds back: such sound starts where
    /// that picture is decoded, so before it is shown.
    bool untimedLeads(const PackageFrameInfo& firstPicture) const;

private:
    struct Held {
        PackageFrameInfo frame;
        Bytes data;
    };

    size_t (*m_writtenSize)(ByteView payload);
    std::vector<Held> m_held;
    size_t m_size = 0;
};

} // namespace Zarvo::StreamPackage
