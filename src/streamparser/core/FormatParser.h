#pragma once

#include "streamparser/ParserFrameInfo.h"
#include "streamparser/core/LogicData.h"

#include <cstdint>
#include <string_view>

namespace Zarvo::StreamParser {

/// Far more than any frame: a stream that never ends one must not take all memory.
constexpr size_t kMaxUnfinishedBytes = size_t{64} << 20;

/// A header that states a longer frame is damaged, and the frame is not waited for.
constexpr size_t kMaxStatedLength = size_t{10} << 20;

/// Receives a parser's records, whatever their status, on the thread that parses.
class IFrameCallBack {
public:
    virtual ~IFrameCallBack() = default;
    virtual void onFrame(const ParserFrameInfo& frame) = 0;
};

/// Makes a sink of a function that takes a record.
template <typename Function>
class FrameCallBackOf final : public IFrameCallBack {
public:
    explicit FrameCallBackOf(Function function) : m_function(function) {}
    void onFrame(const ParserFrameInfo& frame) override { m_function(frame); }

private:
    Function m_function;
};

/// The parser of one stream format. One thread at a time.
class IStreamAnalzyer {
public:
    virtual ~IStreamAnalzyer() = default;

    /// Delivers the frames that are complete in `window` and tells it, with keepFrom, which bytes it needs again.
    virtual Result parse(CLogicData& window, IFrameCallBack& sink) = 0;

    virtual StreamType getStreamType() const = 0;

    /// A name that the parser does not know leaves `value` as it is.
    virtual bool getParam(std::string_view /*name*/, int64_t& /*value*/) const { return true; }
    virtual bool setParam(std::string_view /*name*/, int64_t /*value*/) { return true; }

    virtual Result init() { return kOk; }

    /// Delivers a frame that was held back for want of the next one's start.
    virtual Result flush(CLogicData& /*window*/, IFrameCallBack& /*sink*/) { return kOk; }

    virtual Result setDecryptKey(KeyType /*type*/, ByteView /*key*/) { return kOk; }

    /// The codec of the sound that the stream's own tables name, which may come long after the pictures; Unknown where
    /// they name none, or none yet.
    virtual EncodeType declaredAudio() const { return EncodeType::Unknown; }
};

/// The parameter names of the RTP parser.
namespace RtpKey {
constexpr std::string_view kEncodeType = "rtp_encode_type";
constexpr std::string_view kPayloadType = "rtp_payload_type";
constexpr std::string_view kAudioSampleRate = "rtp_audio_sample";
constexpr std::string_view kAudioChannels = "rtp_audio_channels";
constexpr std::string_view kChannelCount = "rtp_channel_count";
constexpr std::string_view kChannelId = "rtp_channel_id";
constexpr std::string_view kDiscardFlag = "rtp_discard_flag";
constexpr std::string_view kAudioPayloadType = "rtp_audio_payload_type";
constexpr std::string_view kAudioEncodeType = "rtp_audio_encode_type";
constexpr std::string_view kDeinterlace = "rtp_deinter_lace";
constexpr std::string_view kFrameRate = "rtp_frame_rate";
} // namespace RtpKey

} // namespace Zarvo::StreamParser
