#pragma once

#include "streamsvr/media/data/LossCounter.h"
#include "streamsvr/media/transformat/Transformat.h"

#include <array>
#include <map>
#include <mutex>

namespace Zarvo::StreamSvr {

/// The receiving end of a media session: converts each packet into the forms that are asked for, and counts losses.
///
/// Any thread may call it. Procedures run inside `putPacket`, one packet at a time, and may attach and detach. On other
/// threads every operation but `getTrackInfo` waits for them. Results are 0 or -1.
class CDataSink {
public:
    CDataSink();
    ~CDataSink();

    /// Only the first success counts. `createProc` makes the conversions that involve no RTP.
    int init(SessionPacketType srcPacketType, const StreamEventInfo& description,
             const TransformatCreateProc& createProc, bool needRtcp);
    /// One procedure for each form. Before `init` it is only noted, and `init` fails if the form cannot be made.
    int attach(SessionPacketType dstPacketType, const DataProc& proc);
    int detach(SessionPacketType dstPacketType);

    int putPacket(int mediaIndex, const CMediaFrame& packet);
    /// Starts the track's next reporting interval.
    int getTrackInfo(int mediaIndex, TrackInfo& out);

    /// For the transformats made from now on.
    void setSumVerify(int option);
    /// Only the first counts.
    void setMediaAdapter(const SharedMediaAdapter& adapter);

private:
    struct Output {
        DataProc proc;
        TransformatPtr transformat; ///< Null when packets pass as they are.
        bool attached = true;
    };

    bool prepare(SessionPacketType dstPacketType, Output& output) const;
    TransformatPtr createOwnTransformat(SessionPacketType dstPacketType) const;
    static void feed(Output& output, int mediaIndex, const CMediaFrame& packet);

    std::recursive_mutex m_mutex;
    bool m_initialised = false;
    SessionPacketType m_srcPacketType = SessionPacketType::Zvav;
    StreamEventInfo m_description;
    TransformatCreateProc m_createProc;
    int m_sumVerify = 0;
    SharedMediaAdapter m_adapter;
    /// Shared with `putPacket`, since a procedure may detach itself.
    std::map<SessionPacketType, std::shared_ptr<Output>> m_outputs;

    /// Taken last, and apart from the other so that reports never wait for a procedure.
    std::mutex m_lossMutex;
    bool m_needRtcp = false;
    std::array<LossCounter, kMaxMediaCount> m_losses;
};

} // namespace Zarvo::StreamSvr
