#pragma once

#include "mediabase/Bytes.h"
#include "streamsvr/protocol/EncodeType.h"
#include "streamsvr/protocol/SdpParser.h"

namespace Zarvo::StreamSvr {

struct SdpEncoding {
    EncodeType encodeType = EncodeType::Unknown;
    SdpMediaType mediaType = SdpMediaType::Other;
    uint8_t frameCodec = 0; ///< The codec byte of a ZVAV frame, video or audio by `mediaType`.
    /// Of sound whose packets may begin at any sample, and so each have the time of their first; 0 for sound in frames.
    int bitsPerSample = 0;
};

/// Views into the caller's buffer, without start codes.
struct H264ParameterSets {
    ByteView sps;
    ByteView pps;
};

/// A view into the caller's buffer.
struct Mpeg4Config {
    ByteView config;
};

/// Answers what a receiver of RTP needs to know about each media of a description. One thread at a time.
class CSdpHelper {
public:
    /// The parser must outlive its use here. Without one the helper answers as for a description with no media.
    void setParser(const CSdpParser* parser) { m_parser = parser; }

    int getMediaCount() const;
    int countMediaOfType(SdpMediaType mediaType) const;
    int getPayloadType(int index) const;
    SdpDirection getMediaDirection(int index) const;

    /// From the rtpmap, else from the static payload type. Only audio, video and application media have one.
    std::optional<SdpEncoding> getEncodeType(int index) const;
    /// The RTP clock rate in Hz; when the description has none, 90000 for video and data and 8000 for the rest.
    int getSample(int index) const;
    /// The number of audio channels; 1 when unknown.
    int getAudioToneNum(int index) const;

    /// Writes the "sprop-parameter-sets" of all video media, each behind a start code.
    /// Returns the bytes written: 0 when there are none or they do not fit.
    size_t getSpropParameterSets(MutableByteView buffer, H264ParameterSets& out) const;
    /// Writes the "config" of the first video media that has one. Returns as above.
    size_t getMpeg4Config(MutableByteView buffer, Mpeg4Config& out) const;

private:
    struct AacFormat {
        int sampleRate;
        int channels;
    };

    const CSdpParser& parser() const;
    int requirePayloadType(int index) const;
    std::optional<std::string> encodingName(int index) const;
    int clockRate(int index) const;
    std::optional<std::string> configText(int index) const;
    std::optional<AacFormat> aacFormat(int index) const;

    const CSdpParser* m_parser = nullptr;
};

} // namespace Zarvo::StreamSvr
