#include "streampackage/mp4/Movie.h"

#include "mediabase/Pes.h"
#include "streampackage/mp4/TimedBox.h"

namespace Zarvo::StreamPackage {

void CBox_moov::Configure(const Mp4TrackInfo& info, ByteView firstFrame)
{
    if (!slot(info.type))
        slot(info.type).emplace(info, firstFrame);
}

CBox_trak* CBox_moov::track(TrackType type)
{
    std::optional<CBox_trak>& found = slot(type);
    return found ? &*found : nullptr;
}

/// The track that began later in the source begins as much later in the movie. Starts further apart than a muxer
/// sets them are taken for a fault of the source's clock, and both tracks start together.
void CBox_moov::alignStarts()
{
    CBox_trak* video = track(TrackType::Video);
    CBox_trak* audio = track(TrackType::Audio);
    if (!video || !audio)
        return;
    const std::optional<int64_t> pictures = video->sourceStart();
    const std::optional<int64_t> sound = audio->sourceStart();
    const int64_t offset = pictures && sound ? *sound - *pictures : 0;
    const auto ticks = [](int64_t late) {
        return late > 0 && late <= kLongestTrackOffset
                   ? static_cast<uint32_t>(late * kMovieTimeScale / MediaBase::kMpegTicksPerSecond)
                   : 0;
    };
    video->startLate(ticks(-offset));
    audio->startLate(ticks(offset));
}

Bytes CBox_moov::Write()
{
    alignStarts();
    Bytes bytes;
    ByteWriter out(bytes);
    {
        const CBox moov(out, "moov");
        writeMovieHeader(out);
        for (const auto& track : m_tracks) {
            if (track)
                track->Write(out, m_variant);
        }
    }
    return bytes;
}

void CBox_moov::writeMovieHeader(ByteWriter& out) const
{
    uint64_t duration = 0;
    uint32_t nextTrackId = 1;
    for (const auto& track : m_tracks) {
        if (track) {
            duration = std::max(duration, track->duration());
            ++nextTrackId;
        }
    }

    CTimedBox mvhd(out, "mvhd", 0, m_creationTime, duration);
    out.be32(kMovieTimeScale);
    mvhd.writeDuration();
    out.be32(kFixedPointOne); // rate
    out.be16(kFullVolume);
    out.fill(10);
    mvhd.writeUnityMatrix();
    out.fill(24);
    out.be32(nextTrackId);
}

} // namespace Zarvo::StreamPackage
