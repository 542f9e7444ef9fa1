#pragma once

#include "infra/CallbackList.h"
#include "netframework/MediaBuffer.h"
#include "streamsvr/media/transformat/Transformat.h"

#include <array>
#include <mutex>
#include <vector>

namespace Zarvo::StreamSvr {

/// Converts a source's frames once and hands the result to every attached procedure and sender.
///
/// Any thread may call it. Procedures run inside `putFrame`, one frame at a time, and may call everything else.
class CTransformatChannel {
public:
    /// Without a transformat frames pass as they are.
    static std::shared_ptr<CTransformatChannel> create(TransformatPtr transformat);
    /// For a stream that viewers join: no packets are made of the pictures before the first key picture, which none
    /// of them is sent, so that the numbers of the first viewer's packets are those that it is told. With `soundToo`,
    /// nor of the sound before it where the description has pictures, and a viewer that joins begins at a key picture
    /// too: a client that probes a transport stream per track learns of the pictures from their tables only, and
    /// stops probing once the sound alone is known.
    void beginAtKeyPicture(bool soundToo);

    explicit CTransformatChannel(TransformatPtr transformat);
    ~CTransformatChannel();

    // These two concern the sender if there is one, else the procedure. They answer how many are attached now, or -1.
    int attach(const DataProc& proc, NetFramework::CMediaStreamSender* sender);
    /// Waits for a running call of the procedure, unless it comes from inside one.
    int detach(const DataProc& proc, NetFramework::CMediaStreamSender* sender);
    int getAttachedCount() const;

    /// The result of the transformat's `inputFrame`. Frames that need converting are dropped until `setParameter`.
    int putFrame(int index, const CMediaFrame& frame);

    // These go to the transformat, and succeed without one.
    int setParameter(const StreamEventInfo& info);
    int getTrackInfo(TrackInfo& out, int index);
    int setTrack(int trackId, int channel);
    int resyncTrack(int trackId);
    int setMediaAdapter(const SharedMediaAdapter& adapter);

private:
    int convert(int index, const CMediaFrame& frame, std::vector<CMediaFrame>& outputs);
    void deliver(int index, const CMediaFrame& frame);

    /// Keeps the output in order when tracks come on different threads. Only `putFrame` takes it, before any other.
    std::mutex m_feedMutex;

    std::mutex m_transformatMutex;
    const TransformatPtr m_transformat;
    bool m_started = false;
    bool m_beginsAtKeyPicture = false;
    bool m_keyPictureSeen = false; ///< Since it started.
    bool m_soundWaitsForPictures = false;
    bool m_hasPictures = false; ///< By the description that it started with.

    Infra::CallbackList<DataProc> m_procs;

    mutable std::mutex m_senderMutex;
    std::vector<NetFramework::CMediaStreamSender*> m_senders;
    NetFramework::CMediaBuffer m_buffer;

    /// What a channel without a transformat says about its tracks.
    /// The numbers that a channel without a transformat gives for each track.
    struct TrackSeed {
        uint32_t timestamp = 0;
        uint32_t ssrc = 0;
        uint16_t sequence = 0;
    };
    std::array<TrackSeed, kMaxMediaCount> m_trackSeeds{};
};

} // namespace Zarvo::StreamSvr
