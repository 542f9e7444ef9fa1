#pragma once

#include "infra/Function.h"
#include "streamsvr/packetisation/StreamParser.h"
#include "streamsvr/transport/MediaAdapter.h"

#include <mutex>
#include <string>
#include <string_view>

namespace Zarvo::StreamSvr {

class CSdpParser;

struct COnvifFilePlaybackMediaAdapterParameter : IMediaAdapterParameter {
    COnvifFilePlaybackMediaAdapterParameter() = default;
    COnvifFilePlaybackMediaAdapterParameter(std::string sdp, int playCSeq, int endFlag, int timeZone)
        : sdp(std::move(sdp)), playCSeq(playCSeq), endFlag(endFlag), timeZone(timeZone)
    {
    }

    std::string sdp;
    int playCSeq = -1; ///< Of the PLAY request being served.
    int endFlag = -1;  ///< 0 or 1 becomes the E bit of every packet; any other value leaves that as it is.
    int timeZone = -1; ///< The device's, from 0 to 32 as devices number them. Any other value is GMT+08:00.
};

/// Turns each ZVAV frame of a recording into one frame of interleaved RTP packets, on channel 2 * track, that carry
/// the ONVIF replay extension. Anything else passes unchanged. Any thread may call it; the input() and output() of
/// one track come in pairs, as IMediaAdapter says.
class COnvifFilePlaybackMediaAdapter final : public IMediaAdapter {
public:
    /// Deletes the adapter in destroy(), for an owner that keeps a list of them.
    using Disposer = Infra::TFunction1<void, IMediaAdapter*>;

    explicit COnvifFilePlaybackMediaAdapter(const Disposer& disposer = {}) : m_disposer(disposer) {}
    ~COnvifFilePlaybackMediaAdapter() override;

    /// Takes a COnvifFilePlaybackMediaAdapterParameter. The SDP is read until that has succeeded once.
    int setParameter(IMediaAdapterParameter* parameter) override;
    int input(int mediaIndex, const CMediaFrame& in) override;
    int output(int mediaIndex, CMediaFrame& out) override;
    /// Takes the caller's values before the first frame, and gives its own after that.
    void syncRtpInfo(int mediaIndex, uint16_t& sequence, uint32_t& rtpTime, uint32_t ssrc) override;
    void destroy() override;

private:
    static constexpr int kTrackCount = 8;

    struct Track {
        TRefPtr<CStreamParser> parser;
        RtpSenderState sender; ///< Without the extension, which belongs to a frame.
        uint8_t cseq = 0;
        bool discontinuity = false;
        bool end = false;
        CMediaFrame pending;
    };

    bool checkIndex(int mediaIndex) const;
    int configure();
    bool configureTrack(const CSdpParser& sdp, int position);
    void updateFlags(int mediaIndex, const CMediaFrame& frame);
    bool followsGap(double& previous, double time, const char* kind) const;
    RtpExtensionBlock replayExtension(const Track& track, const CMediaFrame& frame) const;

    const Disposer m_disposer;

    std::mutex m_mutex;
    COnvifFilePlaybackMediaAdapterParameter m_parameter;
    std::array<Track, kTrackCount> m_tracks;
    double m_previousVideoTime = 0;
    double m_previousAudioTime = 0;
    bool m_configured = false;
    bool m_playing = false;
};

/// The ONVIF playback adapter for an address with a token; null for any other.
MediaAdapterPtr createMediaAdapter(std::string_view url);

} // namespace Zarvo::StreamSvr
