#pragma once

#include "streamsvr/media/transformat/Transformat.h"
#include "streamsvr/packetisation/StreamParser.h"
#include "streamsvr/protocol/SdpParser.h"

#include <array>
#include <vector>

namespace Zarvo::StreamSvr {

/// A transformat that keeps a stream parser for each track. One thread at a time.
class CTransformat : public ITransformat {
public:
    int inputFrame(int index, const CMediaFrame& frame) override;
    int outputFrame(int index, CMediaFrame& out) override;
    int getTrackInfo(int trackId, TrackInfo& out) override;
    int setTrack(int trackId, int channel) override;
    int setSsrc(int trackId, uint32_t ssrc) override;
    int setOption(std::string_view name, int value) override;
    int setMediaAdapter(const SharedMediaAdapter& adapter) override;

protected:
    struct Track {
        TRefPtr<CStreamParser> parser;
        TrackInfo info;
    };

    struct SelectedMedia {
        int position; ///< In the SDP.
        int trackId;
    };

    using MediaFilter = bool (*)(int selectionMode, SdpDirection direction);

    explicit CTransformat(SessionPacketType dstType);

    bool checkTrack(int trackId) const;
    bool createParser(int trackId, PacketType source, PacketType destination);
    /// Reads the SDP into `sdp` and finds the track of each media that is `wanted`.
    std::optional<std::vector<SelectedMedia>> selectMedia(const StreamEventInfo& info, CSdpParser& sdp,
                                                          MediaFilter wanted) const;

    const SessionPacketType m_dstType;
    std::array<Track, kMaxMediaCount> m_tracks;
    int m_sumVerify = 0;
    bool m_initialised = false;

private:
    CStreamParser* parserFor(int index) const;
    /// Not valid when the adapter fails or has nothing to give.
    CMediaFrame adapt(int index, const CMediaFrame& frame) const;
    int parse(CStreamParser& parser, const CMediaFrame& frame);

    SharedMediaAdapter m_adapter;
    uint8_t m_failures = 0; ///< Refusals are logged when it wraps.
};

} // namespace Zarvo::StreamSvr
