#pragma once

#include "streampackage/HeaderValues.h"
#include "streampackage/mp4/Track.h"

#include <optional>

namespace Zarvo::StreamPackage {

/// The "moov" box: all that a player must know to find and decode the samples. One thread at a time.
class CBox_moov {
public:
    explicit CBox_moov(BoxVariant variant) : m_variant(variant) {}

    /// Sets a track up, once.
    void Configure(const Mp4TrackInfo& info, ByteView firstFrame);

    /// Null until it is set up.
    CBox_trak* track(TrackType type);

    /// The box as it stands after the samples so far.
    Bytes Write();

private:
    void alignStarts();
    std::optional<CBox_trak>& slot(TrackType type) { return m_tracks[type == TrackType::Video ? 0 : 1]; }
    void writeMovieHeader(ByteWriter& out) const;

    BoxVariant m_variant;
    uint32_t m_creationTime = currentTime1904();
    std::array<std::optional<CBox_trak>, 2> m_tracks;
};

} // namespace Zarvo::StreamPackage
