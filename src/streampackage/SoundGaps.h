// Where a source leaves its sound out while its times go on.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace Zarvo::StreamPackage {

/// Finds the gaps that a source keeps in its sound: a frame of sound timed later than the frames before it end, by
/// more than muxers round. Players keep such a gap silent, beside the pictures that go on, so a writer that places its
/// sound by the samples leaves as long a stretch before that frame. Sound without times of its own has none. Where
/// both media leap on together, by more than the writers' picture clocks keep (a recording made later joined on), the
/// pictures close the leap, and so does the sound, unless the writer keeps every time that the pictures bring. Times
/// are in ticks of 90 kHz on the source's clock. One thread at a time.
class CSoundGaps {
public:
    enum class Leaps { Closed, Kept };

    explicit CSoundGaps(Leaps leaps = Leaps::Closed) : m_leaps(leaps) {}

    /// Takes note of a picture presented at `presentationTime`, or -1 where it has none.
    void picture(int64_t presentationTime);

    /// Of the next frame of sound, presented at `presentationTime` (-1 for none), which lasts `duration`: how long the
    /// source keeps silent before it; 0 where it runs on from the frame before.
    int64_t before(int64_t presentationTime, int64_t duration);

private:
    /// Of pictures whose times run on, each from where the one before leapt.
    struct PictureRun {
        int64_t first = 0;
        int64_t last = 0;
    };

    Leaps m_leaps;
    std::optional<int64_t> m_soundEnd; ///< Of the last timed frame of sound.
    std::vector<PictureRun> m_pictureRuns;
};

} // namespace Zarvo::StreamPackage
