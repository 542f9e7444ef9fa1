#pragma once

#include "zvplay/source/FileSource.h"
#include "zvplay/source/StreamBuffer.h"

#include <condition_variable>
#include <mutex>

namespace Zarvo::Play {

/// Holds a port's stream or file and tells the playing thread what is due. Any thread may call it.
class Scheduler {
public:
    /// Counts the breaks in the flow of frames: a stop, a seek, a cleared buffer.
    using Epoch = uint64_t;
    /// Counts the stops.
    using Run = uint64_t;

    struct Job {
        enum class Kind { Idle, Play, ReportDrained, DrainDecoder, ReportFileEnd, Quit };

        Kind kind = Kind::Idle;
        Epoch epoch = 0;
        Frame frame;
        Bytes key;
        bool drawn = true;
        bool heard = true;
    };

    enum class Input { None, Stream, File };

    Input input() const;
    bool openStream(size_t capacity);
    bool openFile(std::unique_ptr<FileSource> file);
    /// False, and no change, unless that is what is open.
    bool close(Input input);

    bool setLive(bool live);
    void setLiveDelay(Milliseconds delay, Milliseconds longest);
    void setBacklogLimits(Milliseconds low, Milliseconds high);
    void setKey(ByteView key);
    bool push(ByteView data);
    /// False unless a playback stream is open.
    bool endInput();
    bool clear();
    size_t unplayedBytes() const;

    bool seek(float position);
    std::optional<float> position() const;
    int fileSeconds() const;

    /// Ends a pause. Nothing when nothing is open.
    std::optional<Run> start();
    /// Ends the run, and goes back to the beginning.
    void stop();
    bool pause(bool paused);
    bool step();
    void setSpeed(float speed);

    // For the playing thread.

    /// Waits for the next job, but gives an idle one after a moment.
    Job next(Run run);
    bool isCurrent(Epoch epoch) const;
    void soundDecoded(Epoch epoch, std::chrono::microseconds duration);
    /// The bytes that still wait; nothing if the picture is from before a break.
    std::optional<size_t> pictureShown(Epoch epoch);

private:
    using Clock = std::chrono::steady_clock;

    /// What has been played since the last break.
    struct Progress {
        Milliseconds time{};
        bool sawPicture = false;
        std::chrono::microseconds soundSincePicture{};
        size_t playingBytes = 0;
        bool owesDrainedReport = false;
        bool starved = false;
        bool hurrying = false;
        bool inputEnded = false; ///< From `endInput` until the decoder has given up its last picture.
        bool decoderDrained = false;
        bool endReported = false;
    };

    /// Ties the stream's time to the clock.
    struct Anchor {
        Clock::time_point moment;
        Milliseconds time{};
    };

    bool isLive() const { return m_stream && m_live; }
    size_t waitingBytes() const;
    void breakFlow();
    const Frame* upcoming();
    std::optional<Job> dueJob(Clock::time_point& wakeUp);
    std::optional<Job> jobWithoutFrame(Clock::time_point& wakeUp);
    Job playJob();
    Milliseconds timeOf(const Frame& frame) const;
    bool mustWait(const Frame& frame);
    bool hasCome(Milliseconds time, Clock::time_point& wakeUp);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;

    std::optional<StreamBuffer> m_stream;
    size_t m_capacity = 0;
    bool m_live = true;
    Milliseconds m_lowBacklog{120};
    Milliseconds m_highBacklog{240};
    Milliseconds m_longestDelay{2000};
    Bytes m_key;

    std::unique_ptr<FileSource> m_file;
    std::optional<Frame> m_fileFrame;

    Run m_run = 0;
    Epoch m_epoch = 0;
    bool m_playing = false;
    bool m_paused = false;
    bool m_stepping = false;
    float m_speed = 1;
    Progress m_progress;
    std::optional<Anchor> m_anchor;
};

} // namespace Zarvo::Play
