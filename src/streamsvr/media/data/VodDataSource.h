#pragma once

#include "streamsvr/media/data/DataSource.h"

#include <atomic>
#include <limits>

namespace Zarvo::StreamSvr {

/// A recording played for one session, which makes its calls to position, start and pause it one at a time.
/// Otherwise see `CDataSource` for threads.
class CVodDataSource final : public CDataSource {
public:
    explicit CVodDataSource(const std::string& url);
    ~CVodDataSource() override;

    int initVod(const VodSourceCreateProc& createProc) override;
    int setPacketAttr(const PacketAttr& attr) override;

    /// Starts, resumes or, after the end of the file, plays again.
    int start(SessionPacketType dstPacketType, const DataProc& proc, NetFramework::CMediaStreamSender* sender) override;
    /// For good: a later `start` fails.
    int stop(SessionPacketType dstPacketType, const DataProc& proc, NetFramework::CMediaStreamSender* sender) override;

    int getTrackInfo(TrackInfo& out, int mediaIndex, SessionPacketType packetType) override;
    int getSrcInfo(int mediaIndex) override;
    int enableMedia(int mediaIndex) override;
    int disableMedia(int mediaIndex) override;

    int play(int64_t startUs, int64_t endUs, PlayOptions options) override;
    int playByClock(const ClockTime& start, const ClockTime& end, PlayOptions options) override;
    int playByByte(int64_t start, int64_t end, PlayOptions options) override;
    int pause() override;

    int getCurTime(int64_t& startUs, int64_t& endUs, bool playStart) override;
    int getRange(ClockTime& start, ClockTime& end) override;
    int getByteRange(int64_t& start, int64_t& end) override;

    int destroy() override;

private:
    enum class State { NotStarted, Playing, Paused, Stopped, Ended };

    template <class Position>
    struct Span {
        Position begin;
        Position end;
    };

    /// What the mutex guards. Operations work on a copy, so that it is never held in a call to the stream source.
    struct Parts {
        std::shared_ptr<IVodStreamSource> stream;
        std::shared_ptr<CTransformatChannel> channel;
        Span<Infra::CTime> fileTimes;
        Span<Infra::CTime> playTimes;
        Span<int64_t> playBytes{0, std::numeric_limits<int32_t>::max()};
    };

    Parts parts() const;
    template <class Field>
    void store(Field Parts::*field, const Field& value);

    void onEvent(int event, StreamEventInfo* info);
    void onFrame(int mediaIndex, const CMediaFrame& frame);
    /// Refuses to leave `State::Stopped`, and says so.
    bool enter(State state);
    bool startStream(const Parts& now, SessionPacketType dstPacketType, const DataProc& proc,
                     NetFramework::CMediaStreamSender* sender);

    int playByTime(std::optional<Infra::CTime> begin, std::optional<Infra::CTime> end, PlayOptions options);
    /// 0, -1, or kInvalidRange.
    int positionByTime(std::optional<Infra::CTime> begin, std::optional<Infra::CTime> end, PlayOptions options);
    bool applyOptions(IVodStreamSource& stream, PlayOptions options);

    mutable std::mutex m_mutex;
    Parts m_parts;
    StreamEventInfo m_description;

    std::atomic<State> m_state = State::NotStarted;
    std::atomic<bool> m_iFramesOnly = false;
};

} // namespace Zarvo::StreamSvr
