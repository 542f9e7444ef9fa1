#include "streampackage/SoundBeforePictures.h"

namespace Zarvo::StreamPackage {

bool CSoundBeforePictures::hold(const PackageFrameInfo& frame)
{
    constexpr size_t kMostBytes = size_t{512} * 1024;
    const size_t size = m_writtenSize(frame.payload());
    if (m_size + size > kMostBytes)
        return false;
    Held& held = m_held.emplace_back(Held{frame, Bytes(frame.payload().begin(), frame.payload().end())});
    held.frame.setPayload({});
    m_size += size;
    return true;
}

int64_t CSoundBeforePictures::earliestTime() const
{
    int64_t earliest = -1;
    for (const Held& each : m_held) {
        const int64_t time = each.frame.presentationTime;
        if (time >= 0 && (earliest < 0 || time < earliest))
            earliest = time;
    }
    return earliest;
}

} // namespace Zarvo::StreamPackage
