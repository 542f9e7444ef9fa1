#pragma once

#include "streamparser/containers/MpegSystems.h"
#include "streamparser/containers/PSVideoAssembler.h"
#include "streamparser/containers/PackStream.h"
#include "streamparser/containers/SystemClock.h"
#include "streamparser/core/PictureOrder.h"
#include "streamparser/core/PresentationRate.h"

#include <deque>
#include <map>

namespace Zarvo::StreamParser {

/// Parses an MPEG-2 program stream: each audio packet is a frame, and video packets are joined and cut into pictures.
/// One thread at a time.
class CPSStream : public CPackStream {
public:
    CPSStream();

    StreamType getStreamType() const override { return StreamType::Ps; }
    EncodeType declaredAudio() const override;
    Result flush(CLogicData& window, IFrameCallBack& sink) override;

protected:
    /// For program streams whose packs are found by a scan of their own.
    explicit CPSStream(const PackScan& scan) : CPackStream(scan) {}

    void parsePack(ByteView pack) override;

private:
    enum class Content { Nothing, Skipped, Map, Audio, Video };

    /// Also takes note of the stream's codec.
    Content classify(uint8_t streamId);

    void readMap(ByteView packet);
    void readAudio(ByteView packet);
    void readAudioFrames(ByteView payload, int64_t presentationTime);
    std::pair<size_t, int64_t> audioFrameAt(ByteView data) const;
    void deliverAudio(ByteView data, int64_t presentationTime);
    bool readVideo(ByteView packet);
    void deliverPicture(ParserFrameInfo& picture);
    void estimateTimes(ParserFrameInfo& picture);
    /// The time at which an MPEG-2 picture is shown, by its place in its group. Takes note of the places of those
    /// that have times.
    std::optional<int64_t> mpeg2PresentationTime(const ParserFrameInfo& picture);
    /// The same of an H.264 or H.265 picture, by its picture order count.
    std::optional<int64_t> countedPresentationTime(const ParserFrameInfo& picture);

    std::map<uint8_t, uint8_t> m_streamTypes; ///< By stream id.
    bool m_mapSeen = false;
    EncodeType m_audioCodec = kUndescribedAudio;
    EncodeType m_videoCodec = EncodeType::Unknown;

    /// Where a packet of sound with a time begins in m_audioData.
    struct AudioTime {
        size_t offset = 0;
        int64_t presentationTime = -1;
    };
    bool m_joinsAudioFrames = false; ///< Once the sound has shown a frame of its codec.
    Bytes m_audioData;               ///< The part of a frame of sound that has come.
    std::deque<AudioTime> m_audioTimes;
    int64_t m_nextAudioTime = -1; ///< Of the next frame, by the lengths of those before it.

    CPresentationRate m_videoRate;
    CSystemClock m_clock;
    std::optional<int64_t> m_lastDecodeTime; ///< Of the latest picture.
    int64_t m_shortestDelay = INT64_MAX;     ///< From decoding a picture to showing it.
    int64_t m_referenceDelay = 0;            ///< The same, of the latest picture other than B.
    struct TimedPlace {
        uint32_t temporalReference = 0;
        int64_t presentationTime = 0;
    };
    std::optional<TimedPlace> m_timedPlace; ///< Of the latest timed MPEG-2 picture of the current group.
    CPictureOrder m_order;
    struct TimedCount {
        int64_t count = 0;
        int64_t presentationTime = 0;
    };
    std::optional<TimedCount> m_timedCount; ///< Of the latest timed picture since the count last restarted.
    TimedCount m_countPace;                 ///< How far the times step for how far the counts do.
    CPSVideoAssembler m_assembler{copies()};
};

} // namespace Zarvo::StreamParser
