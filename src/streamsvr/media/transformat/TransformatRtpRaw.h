#pragma once

#include "streamsvr/media/transformat/TransformatBase.h"

namespace Zarvo::StreamSvr {

class CSdpHelper;

/// Turns received RTP into ZVAV frames. One thread at a time.
class CTransformatRtpRaw final : public CTransformat {
public:
    /// `srcType` is `Rtp` or `ZvavOverRtp`.
    CTransformatRtpRaw(SessionPacketType dstType, SessionPacketType srcType);
    ~CTransformatRtpRaw() override;

    /// Only the first SDP counts.
    int setParameter(const StreamEventInfo& info) override;
    int getTrackInfo(int trackId, TrackInfo& out) override;

private:
    void configureDecoder(const CSdpParser& sdp, const SelectedMedia& media);

    const SessionPacketType m_srcType;
};

} // namespace Zarvo::StreamSvr
