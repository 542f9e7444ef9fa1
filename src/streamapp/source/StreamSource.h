#pragma once

#include "streamapp/source/FrameAssembler.h"
#include "streamapp/source/MediaInfo.h"
#include "streamapp/source/StreamDump.h"
#include "streamsvr/media/MediaTypes.h"
#include "streamsvr/protocol/SdpParser.h"

#include <deque>
#include <mutex>
#include <set>

namespace Zarvo::StreamApp {

/// What the server's stream sources share: the media that they learn from frames, the SDP that describes them, and the
/// events that announce it. Results are 0 or -1.
///
/// `m_mutex` guards every field. Derived sources hold it around these operations, and never while they call the data
/// source: events are queued under it and raised without it.
class CStreamSource {
public:
    /// The priorities by which adaptive sending drops frames.
    static constexpr int kLevelKey = 1;
    static constexpr int kLevelPredicted = 2;
    static constexpr int kLevelLayeredPredicted = 3;
    static constexpr int kLevelAudio = -11;

    virtual ~CStreamSource() = default;

    /// Chooses the stream to dump, by the content of its URL, and the directory. Any thread may call these two.
    static bool SetWriteConfig(const char* content, const char* directory);
    static void SetWriteOption(bool on);

protected:
    enum class State { Waiting, Running, Failed, Rebuilding };
    enum class SdpProgress { Failed = -1, NotYet = 0, Built = 1 };

    CStreamSource();

    /// Learns the video from a key frame.
    int initVideoInfo(const StreamSvr::CMediaFrame& frame);
    /// Learns the frame's audio channel, if that is one of `m_pendingAudio`.
    int initAudioInfo(const StreamSvr::CMediaFrame& frame);
    /// For a stream of unknown make-up: learns the video from its first key frame, and audio channel 0.
    bool learnFirstFormat(const StreamSvr::CMediaFrame& frame);
    int parseKeyInfo(const StreamSvr::CMediaFrame& frame, ZVAVVideoCodec codec);

    Assembly assembleFrame(const Stream::CMediaFrame& piece, StreamSvr::CMediaFrame& whole)
    {
        return m_assembler.add(piece, whole);
    }
    int get_frame_level(const StreamSvr::CMediaFrame& frame) const;
    static bool isMetadata(const StreamSvr::CMediaFrame& frame);
    /// Logs the frame if the console's filter selects the caller.
    void traceFrame(const StreamSvr::CMediaFrame& frame, std::string_view file, std::string_view function) const;
    /// Stores a channel number that counts from 1 as one that counts from 0.
    int takeChannelNo(int channelNo, int& stored) const;

    // Each builder appends one medium, or nothing when it fails.
    void resetSdpSession();
    int makeVideoSdp();
    int makeAudioSdp(int audioChannel, int entry);
    /// Offers to take audio in the format of the first entry.
    int makeTalkAudioSdp();
    void makeAssistSdp();
    void makeMetadataSdp();

    /// Moves on from `Waiting` or `Rebuilding` as an attempt to build the SDP turned out, and queues the events.
    void applySdpProgress(SdpProgress progress);
    /// The same with a log line.
    void announce(SdpProgress progress);
    void queueEvent(StreamSvr::StreamEvent event, StreamSvr::StreamEventInfo info = {});
    /// Raises them in order, with `lock` released meanwhile. Leaves them to another thread that is already at it.
    void raiseQueuedEvents(std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;
    State m_state = State::Waiting;
    VideoMediaInfo m_video;
    AudioMediaInfo m_audio;
    std::set<int> m_pendingAudio; ///< The audio channels whose format is still awaited.
    StreamSvr::CSdpParser m_sdp;
    StreamSvr::StreamEventProc m_eventProc;
    StreamSvr::DataProc m_frameProc;
    CStreamDump m_dump;

private:
    struct Medium;

    void addMedium(const Medium& medium);

    CFrameAssembler m_assembler;
    std::deque<std::pair<StreamSvr::StreamEvent, StreamSvr::StreamEventInfo>> m_events;
    bool m_raisingEvents = false;
};

} // namespace Zarvo::StreamApp
