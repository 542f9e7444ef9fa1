#pragma once

#include "streamparser/core/ParserFrameCopyList.h"
#include "streamparser/elementary/RawMPEG4Stream.h"
#include "streamparser/vendors/OldFormats.h"

namespace Zarvo::StreamParser {

/// Bare MPEG-4 whose audio frames have the long header. One thread at a time.
class CRawMPEG4StreamEx final : public CRawMPEG4Stream {
public:
    CRawMPEG4StreamEx() : CRawMPEG4Stream(kLongAudioHeaderSize) {}
};

/// Parses the older format that cuts an MPEG-4 stream into numbered units of one size, without regard to its frames.
/// After a loss the video goes on at the next key frame. One thread at a time.
class CHBStream final : public CStreamParseBase, private IFrameCallBack {
public:
    StreamType getStreamType() const override { return StreamType::HB; }

    /// Forgets the video under way, and does not wait for a key frame.
    void reset();

private:
    enum class State { Broken, AwaitingKeyFrame, Running };

    bool isFrameStart(uint32_t word) override { return word == kOldAudioWord || word == kHBUnitWord; }
    bool isNextFrameStart(uint32_t word) override { return isFrameStart(word) || word == kOldFillerWord; }
    bool parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;
    void checkFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;
    void deliverFrame(ParserFrameInfo& frame) override;
    void onParseBegin() override { m_copies.clear(); }

    /// From m_video.
    void onFrame(const ParserFrameInfo& picture) override;

    bool parseUnit(const CLogicData& window, size_t pos, ParserFrameInfo& unit);
    void inputVideo(ByteView bytes);
    void loseTrack();

    State m_state = State::Running;
    std::optional<uint32_t> m_lastSequence;
    std::optional<ParserFrameInfo> m_lastUnit;
    CFrameHelper m_counters;

    CLogicData m_videoWindow;
    CRawMPEG4StreamEx m_video;
    ParserFrameCopyList m_copies;
};

} // namespace Zarvo::StreamParser
