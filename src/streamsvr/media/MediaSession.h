#pragma once

#include "streamsvr/media/MediaSessionInfo.h"

namespace Zarvo::NetFramework {
class CMediaStreamSender;
}

namespace Zarvo::StreamSvr {

class CMediaSessionImpl;
class CTransportChannel;

/// Joins up to eight tracks of one RTSP session to a transport channel. Received packets become frames for the data
/// procedures; a source's frames become packets for the transport; RTCP reports go out every five seconds.
///
///     init, initDataSource, configMedia for each track, attachDataProc, playMedia,   to receive
///     init, initDataSource, (the SDP event), configMedia, playMedia, startStreaming,  to send
///     stopMedia(kAllMedia), destroy
///
/// `initStreamSvrParseCreaterComponent` must have been called and the reactor started. Results are 0 or -1.
///
/// Threads. Any thread may call, one at a time, except that `stopMedia` and `getParameter` may come at any moment.
/// Data procedures and transport events run on the transport's thread, source events and the frame-out procedure on
/// the source's. A source event may also come from inside `initDataSource`, this session's or that of another with the
/// same live source. A callback may call every operation but the destructor; the frame-out procedure none.
///
/// Lifetime. `stopMedia(kAllMedia)` waits until no callback is running. After it none starts, and the observer, the
/// transport and the sender are never touched again: end them and the session in any order. Called from inside a
/// callback it does not wait for the others; the destructor, which stops the session too, then does.
///
/// Locks. Because they wait, never call `stopMedia`, `detachDataProc` or the destructor while holding a lock that a
/// callback takes. Nor `attachDataProc`, `configMedia` or `setMediaAdapter` with one that a data procedure takes.
/// `stopMedia` also waits for a send under way: to cut a stalled one short, destroy the transport first.
/// And if a transport's callback calls it, source events must not wait for that transport (`stopAndWait`, `destroy`).
class CMediaSession {
public:
    /// The observer may be null.
    static CMediaSession* create(IMediaEventObserver* observer);
    static void destroy(CMediaSession* session);

    /// A derived class that is its own observer calls `CMediaSession::stopMedia(kAllMedia)` in its destructor.
    explicit CMediaSession(IMediaEventObserver* observer);
    virtual ~CMediaSession();
    CMediaSession(const CMediaSession&) = delete;
    CMediaSession& operator=(const CMediaSession&) = delete;

    /// Only the first transport counts, and the first sender if it comes before `startStreaming`. From then on that
    /// takes the transport's place for frames and reports. Two writers on one socket would cut into each other, so
    /// the owner then gives its own messages to the sender too.
    virtual int init(const std::shared_ptr<CTransportChannel>& transport,
                     NetFramework::CMediaStreamSender* sender = nullptr);
    /// Obtains the source for sending, and makes the sink for receiving.
    virtual int initDataSource(const MediaSourceInfo& info);
    virtual int configMedia(const MediaConfigInfo& config, MediaConfigResult& result);

    /// Starts RTCP, enables the tracks and positions a recording. Frames flow after `startStreaming`. A range that
    /// the recording does not hold fails with CDataSource::kInvalidRange.
    virtual int playMedia(const MediaPlayInfo& play, MediaPlayResponse& response);
    /// What `playMedia` would answer, with nothing changed.
    virtual int getPlayResponseInfo(const MediaPlayInfo& play, MediaPlayResponse& response);
    /// Starts or resumes the source; on a running live stream it asks for a key frame. `frameOut` sees all that is
    /// sent.
    virtual int startStreaming(const DataProc& frameOut = {});
    /// The same for a live stream's viewer over RTP, which begins at a frame that is not known before it comes: its
    /// frames are held back until `releaseFrames`, and `begun` is called once, on the source's thread, when every
    /// playing track has its first. Where nothing is held back, `begun` is called at once.
    int startStreamingHeld(const StartNotice& begun);
    /// Whether `startStreamingHeld` holds frames back.
    bool holdsStart() const;
    /// For the RTP-Info of a start: each playing track's first packet since `startStreamingHeld`, or for one that has
    /// none yet the numbers that its next will have.
    int getStartInfo(MediaPlayResponse& response);
    /// Sends what was held back, and from now on each frame as it comes.
    void releaseFrames();
    /// Does nothing to a live stream.
    virtual int pauseMedia();
    /// Stopping the last track lets go of the source.
    virtual int stopMedia(int mediaIndex);

    /// One procedure for each form in which the owner wants what is received. It needs `initDataSource` first.
    virtual int attachDataProc(SessionPacketType dstPacketType, const DataProc& proc);
    virtual int detachDataProc(SessionPacketType dstPacketType);

    virtual int setParameter(SessionParameter key, int value);
    /// The count of bytes starts again with each call.
    virtual SessionFlow getParameter();

    /// Frames made from RTP, and live frames about to become RTP, pass through the adapter, one at a time. It needs
    /// `initDataSource` first.
    virtual int setMediaAdapter(const SharedMediaAdapter& adapter);

private:
    /// Shared with the callbacks that the transport and the source hold, which may outlive the session.
    const std::shared_ptr<CMediaSessionImpl> m_impl;
};

} // namespace Zarvo::StreamSvr
