#pragma once

namespace Zarvo::StreamSvr {

/// The streaming library's codec numbering. ZVAV frames and the stream parser each have their own.
enum class EncodeType {
    Unknown = 0,
    H264 = 1,
    Mpeg4 = 2,
    Jpeg = 3,
    Mpeg2Ts = 4,
    AssistFrame = 5,
    ApplicationData = 6,
    H265 = 7,
    H264Svc = 8,
    ZvavVideo = 9, ///< Whole ZVAV frames of video or data as RTP payload.
    ReservedVideo = 10,
    OtherAudio = 11, ///< G.711 and every audio codec without a payload format of its own.
    MpegAudio = 12,
    Mpeg1Audio = 13, ///< For the multiplexers only: the RTP converters refuse it.
    Aac = 14,
    ZvavAudio = 15, ///< Whole ZVAV frames of audio as RTP payload.
    L16 = 16,
    Amr = 17, ///< AMR narrowband in RFC 4867's octet-aligned payload. Frames hold it as an AMR file does.
};

/// Audio uses its sampling rate as RTP clock; video and data use 90 kHz.
constexpr bool isAudio(EncodeType type)
{
    return type >= EncodeType::OtherAudio;
}

} // namespace Zarvo::StreamSvr
