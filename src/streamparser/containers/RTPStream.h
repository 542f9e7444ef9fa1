#pragma once

#include "streamparser/containers/RTPMediaContainer.h"
#include "streamparser/core/FormatParser.h"

namespace Zarvo::StreamParser {

/// Assembles frames from RTP packets, one packet in each input. The packets do not say what they carry: the parameters
/// of RtpKey do. Set the encode types first, since each starts its medium afresh. One thread at a time.
class CRTPStream final : public IStreamAnalzyer {
public:
    /// kBadArgument unless the window holds an RTP packet of one of the two payload types.
    Result parse(CLogicData& window, IFrameCallBack& sink) override;

    StreamType getStreamType() const override { return StreamType::Rtp; }
    bool getParam(std::string_view name, int64_t& value) const override;
    bool setParam(std::string_view name, int64_t value) override;

private:
    struct Settings {
        int32_t videoPayloadType = 0;
        int32_t videoEncodeType = 0;
        int32_t audioPayloadType = 0;
        int32_t audioEncodeType = 0;
        int32_t audioSampleRate = 0;
        int32_t audioChannels = 0;
    };

    /// Null for a name that is not one of these settings.
    static int32_t Settings::*settingNamed(std::string_view name);

    void deliver(std::optional<RtpFrame> frame, IFrameCallBack& sink);

    Settings m_settings;
    std::unique_ptr<CRTPMediaContainer> m_video;
    std::unique_ptr<CRTPMediaContainer> m_audio;
    Bytes m_delivered; ///< Not in a container, which a new encode type would take away under the record.
};

} // namespace Zarvo::StreamParser
