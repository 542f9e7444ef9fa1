#pragma once

#include "streampackage/mp4/Box.h"

namespace Zarvo::StreamPackage {

inline constexpr uint32_t kMovieTimeScale = 90000;
inline constexpr uint16_t kFullVolume = 0x0100;
inline constexpr uint32_t kFixedPointOne = 0x00010000;

/// A header of a movie, track or medium while it is being written. It begins with two times and holds a duration, all
/// of which take 64 bits once the duration does: at 90 kHz, after 13 hours. It belongs to the thread that writes.
class CTimedBox {
public:
    CTimedBox(ByteWriter& out, std::string_view type, uint32_t flags, uint32_t creationTime, uint64_t duration)
        : m_out(out), m_duration(duration), m_box(out, type, isLong() ? 1 : 0, flags)
    {
        writeTime(creationTime);
        writeTime(creationTime); // modification_time
    }

    void writeDuration() { writeTime(m_duration); }

    void writeUnityMatrix()
    {
        for (const uint32_t element : {kFixedPointOne, 0U, 0U, 0U, kFixedPointOne, 0U, 0U, 0U, 0x40000000U})
            m_out.be32(element);
    }

private:
    // All ones would say that the duration is unknown.
    bool isLong() const { return m_duration >= UINT32_MAX; }

    void writeTime(uint64_t time)
    {
        if (isLong())
            m_out.be64(time);
        else
            m_out.be32(static_cast<uint32_t>(time));
    }

    ByteWriter& m_out;
    const uint64_t m_duration;
    const CBox m_box;
};

} // namespace Zarvo::StreamPackage
