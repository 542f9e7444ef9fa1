#include "streampackage/SoundBeforePictures.h"

#include <algorithm>

namespace Zarvo::StreamPackage {

bool CSoundBeforePictures::hold(const PackageFrameInfo& frame)
{
    // The first picture may come long after its sound: the parser gives out reordered pictures once it knows their
    // order, a dozen pictures on, and a time-lapse camera sends one a second. This is 40 s of 48 kHz stereo PCM.
    constexpr size_t kMostBytes = size_t{8} * 1024 * 1024;
    const size_t size = m_writtenSize(frame.payload());
    if (m_size + size > kMostBytes)
        return false;
    Held& held = m_held.emplace_back(Held{frame, Bytes(frame.payload().begin(), frame.payload().end())});
    held.frame.setPayload({});
    m_size += size;
    return true;
}

int64_t CSoundBeforePictures::leadOver(std::optional<int64_t> firstPicture)
{
    int64_t lead = 0;
    if (!firstPicture || *firstPicture < 0)
        return lead;
    for (const Held& each : m_held) {
        if (const int64_t time = each.frame.presentationTime; time >= 0)
            lead = std::max(lead, *firstPicture - time);
    }
    if (lead <= kLongestTrackOffset)
        return lead;
    // What is kept plays in step with the pictures.
    std::erase_if(m_held, [&](const Held& each) {
        const int64_t time = each.frame.presentationTime;
        const bool tooFar = time >= 0 && *firstPicture - time > kLongestTrackOffset;
        m_size -= tooFar ? m_writtenSize(each.data) : 0;
        return tooFar;
    });
    return kLongestTrackOffset;
}

bool CSoundBeforePictures::untimedLeads(const PackageFrameInfo& firstPicture) const
{
    return firstPicture.presentationTime >= 0 && firstPicture.heldBack() > 0 &&
           std::ranges::any_of(m_held, [](const Held& each) { return each.frame.presentationTime < 0; });
}

} // namespace Zarvo::StreamPackage
