#pragma once

#include "infra/CallbackList.h"
#include "streamsvr/media/StreamSource.h"
#include "streamsvr/media/transformat/TransformatChannel.h"

namespace Zarvo::StreamSvr {

/// What a session asks of its source for one track.
struct PacketAttr {
    SessionPacketType dstPacketType = SessionPacketType::Zvav;
    int mediaIndex = 0;
    int interleavedChannel = 0;
    TransformatCreateProc createProc{};
    int packetSize = 0;
    /// The procedure that the session will start with. A shared source keeps the form ready until that has stopped.
    DataProc consumer{};
};

struct PlayOptions {
    float speed = 1; ///< Negative: backward.
    bool iFramesOnly = false;
};

/// Wraps one stream source: forwards its events, and hands its frames to sessions in the form that each asked for.
///
/// Any thread may call it, also from inside an event procedure: it calls the stream source and the event procedures
/// with no lock held. Only `destroy` and the destructor must not run on the stream source's thread. Results are
/// negative on failure, as they are for an operation that this kind of source lacks.
class CDataSource {
public:
    /// Null for a type that is neither live nor recorded.
    static std::shared_ptr<CDataSource> create(DataSourceType type, const std::string& id);

    virtual ~CDataSource();

    const std::string& id() const { return m_id; }
    /// The id without what may be secret in it.
    const char* logName() const { return m_logName.c_str(); }

    virtual int registerEventProc(const StreamEventProc& proc);
    /// Waits for a running call, unless it comes from inside one.
    virtual int unRegisterEventProc(const StreamEventProc& proc);

    virtual int initLive(const LiveSourceCreateProc& /*createProc*/) { return -1; }
    virtual int initVod(const VodSourceCreateProc& /*createProc*/) { return -1; }
    virtual int setPacketAttr(const PacketAttr& attr) = 0;
    virtual void setMediaAdapter(const SharedMediaAdapter& /*adapter*/) {}

    // Frames go to the sender if there is one, else to the procedure.
    virtual int start(SessionPacketType dstPacketType, const DataProc& proc,
                      NetFramework::CMediaStreamSender* sender) = 0;
    virtual int stop(SessionPacketType dstPacketType, const DataProc& proc,
                     NetFramework::CMediaStreamSender* sender) = 0;
    /// Sends that one viewer of a shared source nothing more until it starts again, which it does at a key frame.
    virtual int hold(SessionPacketType /*dstPacketType*/, const DataProc& /*proc*/,
                     NetFramework::CMediaStreamSender* /*sender*/)
    {
        return -1;
    }

    virtual int getTrackInfo(TrackInfo& out, int mediaIndex, SessionPacketType packetType) = 0;
    /// Has the track go on from the numbers that `getTrackInfo` gave last.
    virtual int getSrcInfo(int /*mediaIndex*/) { return 0; }
    virtual int enableMedia(int mediaIndex) = 0;
    virtual int disableMedia(int mediaIndex) = 0;

    /// What the positioning answers for a range that the recording does not hold, or that ends before it begins.
    static constexpr int kInvalidRange = -2;
    // These position a recording; `start` then sets it going. Microseconds count from its begin. A bound is not given
    // when its microseconds are negative, its year is 0, or its byte offset is 0 or less.
    virtual int play(int64_t /*startUs*/, int64_t /*endUs*/, PlayOptions /*options*/) { return -1; }
    virtual int playByClock(const ClockTime& /*start*/, const ClockTime& /*end*/, PlayOptions /*options*/)
    {
        return -1;
    }
    virtual int playByByte(int64_t /*start*/, int64_t /*end*/, PlayOptions /*options*/) { return -1; }
    virtual int pause() { return -1; }

    // The range being played. Without `playStart`, `getCurTime` gives the current position as its start.
    virtual int getCurTime(int64_t& /*startUs*/, int64_t& /*endUs*/, bool /*playStart*/) { return -1; }
    virtual int getRange(ClockTime& /*start*/, ClockTime& /*end*/) { return -1; }
    virtual int getByteRange(int64_t& /*start*/, int64_t& /*end*/) { return -1; }

    /// Ends the stream source, as the destructor does at the latest.
    virtual int destroy() = 0;
    // These count the users of a live source, and answer the new count.
    virtual int addRef() { return -1; }
    virtual int release() { return -1; }

protected:
    explicit CDataSource(std::string id);

    /// Hands an event of the stream source to the event procedures, with `streamEventInitSdpFailed` for an unknown one.
    void forwardEvent(int event, StreamEventInfo* info);
    /// A channel from `srcPacketType` to the form asked for. Null when no transformat makes that.
    std::shared_ptr<CTransformatChannel> createChannel(IStreamSourceBase& stream, const PacketAttr& attr) const;

    static bool announcesSdp(int event);
    /// An SSRC of the stream source's own wins over the channel's.
    static void applySsrc(IStreamSourceBase& stream, int mediaIndex, TrackInfo& out);

    Infra::CallbackList<StreamEventProc> m_eventProcs;

private:
    const std::string m_id;
    const std::string m_logName;
};

} // namespace Zarvo::StreamSvr
