#pragma once

#include "streamsvr/media/transformat/TransformatBase.h"

namespace Zarvo::StreamSvr {

class CSdpHelper;

/// Turns ZVAV frames into one of the RTP forms, each packet behind its '$' prefix and all those of a frame in one
/// output, or into a transport stream. One thread at a time.
class CTransformatZV : public CTransformat {
public:
    explicit CTransformatZV(SessionPacketType dstType);
    ~CTransformatZV() override;

    /// Called again, it leaves the RTP tracks running and only brings their interleave channels up to date.
    int setParameter(const StreamEventInfo& info) override;
    int inputFrame(int index, const CMediaFrame& frame) override;
    int getTrackInfo(int trackId, TrackInfo& out) override;
    int resyncTrack(int trackId) override;

private:
    InterleaveParam interleaving(int trackId) const;
    bool configureRtp(const CSdpHelper& helper, const SelectedMedia& media);
    bool configureTs(const TsOutputParam& streams);

    /// As last given to each encoder or read back from it.
    std::array<RtpSenderState, kMaxMediaCount> m_senders;
    /// When each track last put a frame into packets, and that frame's time.
    std::array<uint64_t, kMaxMediaCount> m_packetisedAtMs{};
    std::array<uint64_t, kMaxMediaCount> m_packetisedMediaMs{};
};

/// The same for frames from an interleaved connection, whose framing comes as packets of its own.
class CTransformatZVInterleave final : public CTransformatZV {
public:
    explicit CTransformatZVInterleave(SessionPacketType dstType);
    ~CTransformatZVInterleave() override;

    int inputFrame(int index, const CMediaFrame& frame) override;
};

} // namespace Zarvo::StreamSvr
