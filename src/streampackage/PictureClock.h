#pragma once

#include "streampackage/PackageRecords.h"

namespace Zarvo::StreamPackage {

/// Times pictures in the order decoded, in ticks of 90 kHz from the first one's decoding: by the source's decode times
/// where they can be trusted, so that a rate that varies keeps its length, and else one picture's length after the one
/// before. One thread at a time.
class CPictureClock {
public:
    /// Of `picture`, the next one decoded.
    int64_t timeOf(const PackageFrameInfo& picture)
    {
        // A time that steps back, or jumps ahead, starts the count from the last picture instead.
        constexpr int64_t kLongestStep = int64_t{10} * 90000;
        if (m_pictures++ == 0 && !picture.hidesReordering())
            m_origin = picture.decodingBegins();
        int64_t time = m_next;
        if (picture.presentationTime >= 0 && m_origin) {
            // Without a decode time of its own, a picture is decoded when it is shown.
            const int64_t decoded = picture.decodeTime >= 0 ? picture.decodeTime : picture.presentationTime;
            const int64_t source = decoded - *m_origin;
            if ((m_pictures == 1 || source > m_last) && source <= m_next + kLongestStep)
                time = source;
        }
        m_last = time;
        m_next = time + picture.frameDurationOrDefault();
        return time;
    }

    /// Where the last picture ends.
    int64_t end() const { return m_next; }

private:
    /// On the source's clock. Nothing where the pictures have no times, or where their decode times hide that they are
    /// reordered, as the first one tells.
    std::optional<int64_t> m_origin;
    uint64_t m_pictures = 0;
    int64_t m_last = 0;
    int64_t m_next = 0;
};

} // namespace Zarvo::StreamPackage
