// The numberings that the stream parser shares with its users. The values appear in options and files: never renumber.
#pragma once

#include <cstdint>

namespace Zarvo::StreamParser {

/// What the parser's operations return. Unscoped, because the flat API hands these out as plain ints.
enum Result : int {
    kOk = 0,
    kBadHandle = 1,
    kBadArgument = 6,
    kBufferTooSmall = 12,
    kUnavailable = 13, ///< No data, no memory or no parser.
    kNoFrame = 14,
    kTypeNotYetKnown = 15,
};

/// The format of a stream, or the one that a frame came from.
enum class StreamType : int32_t {
    Unknown = 0,
    Mpeg4 = 1,      ///< Parsed as RawMpeg4.
    ZVPT = 3,       ///< In frame records only.
    New = 4,        ///< In frame records only.
    HB = 5,         ///< In frame records only.
    Mpeg4Audio = 6, ///< In frame records only: audio inside an MPEG-4 elementary stream.
    Ps = 7,
    ZVAV = 8,
    Asf = 9, ///< Detected, never parsed.
    Ts = 12,
    ZVAVLayered = 13, ///< In frame records only: a ZVAV frame with extension 0x94.
    Avi = 14,
    Mp4 = 15, ///< Only fragmented MP4 gives samples.
    Wav = 17,
    Flv = 18,
    Matroska = 19, ///< Detected, never parsed.
    Rtp = 20,
    RawMpeg4 = 21,
    RawH264 = 22,
    RawH265 = 23,
    RawMpeg2 = 25,
    RawSvac = 26,
    Vob = 28,
    RealMedia = 30,
    ZVPS = 31,
    HengYi = 129,
    HuangHe = 130,
    LangChi = 131,
    Tdwy = 132,
    Dali = 133,
    Lvff = 134,
    H3c = 135,
    Mdvrx = 137,
    Pu8000 = 138,
    Dvr = 139,
    Ifv = 140,
    Zwsj = 142,
    Sanli = 143,
    HikPrivate = 144,
    HikPs = 145,
    Star = 146,
    Liyuan = 147,
    Kaer = 148,
    ZVOld = 194,
};

/// A frame's codec. Video and audio codes overlap: the frame type says which is meant. Codes without a name here pass
/// through from the stream unchanged.
enum class EncodeType : int32_t {
    Unknown = 0,

    Mpeg4 = 1,
    H264Device = 2, ///< H.264 as ZVAV video code 2 and AVI announce it; the same bitstream as H264.
    Jpeg = 3,
    H264 = 4,
    Mpeg2 = 9,
    ZVAVVideo10 = 10,
    Svac = 11,
    H265 = 12,
    ZVAVVideo13 = 35,
    Mpeg4V2 = 38,
    Mpeg4V3 = 39,
    Wmv1 = 40,
    Wmv2 = 41,
    RealVideo1 = 42,
    RealVideo2 = 43,
    RealVideo3 = 44,
    RealVideo4 = 45,
    SorensonH263 = 46,
    PrivateVideo = 129,

    Pcm8 = 7,
    G729 = 8,
    Adpcm = 9,
    G721 = 11,
    Pcm8Vwis = 12,
    MsAdpcm = 13,
    G711A = 14,
    Pcm16 = 16,
    G711U = 22,
    G723 = 25,
    Aac = 26,
    G726At40 = 27,
    G726At32 = 28,
    G726At24 = 29,
    G726At16 = 30,
    MpegAudio = 31,
    Mp3 = 33,
    G7221 = 34,
    Audio8Bit = 48,
    Ac3 = 49,
    SwfAdpcm = 50, ///< The ADPCM of FLV's sound format 1, in blocks of its own.
};

constexpr bool isH264(EncodeType type)
{
    return type == EncodeType::H264 || type == EncodeType::H264Device;
}

/// The bits of each code word of G.726 at its rate, 0 for other codecs.
constexpr int g726Bits(EncodeType codec)
{
    switch (codec) {
    case EncodeType::G726At40:
        return 5;
    case EncodeType::G721:
    case EncodeType::G726At32:
        return 4;
    case EncodeType::G726At24:
        return 3;
    case EncodeType::G726At16:
        return 2;
    default:
        return 0;
    }
}

/// Any layer of MPEG-1 or MPEG-2 audio: each frame's header tells which.
constexpr bool isMpegAudio(EncodeType type)
{
    return type == EncodeType::MpegAudio || type == EncodeType::Mp3;
}

enum class FrameType : int32_t { Unknown = 0, Video = 1, Audio = 2, Data = 3 };

/// The kind of a video or picture frame. Data frames carry the device's own numbers in this field.
enum class FrameSubType : int32_t {
    Unclassified = -1,
    I = 0,
    P = 1,
    B = 2,
    TextPicture = 4,
    JpegPicture = 5,
    BmpPicture = 6,
    Jpeg = 8,
    IVariant1 = 18,
    PVariant1 = 19,
    IVariant2 = 20,
};

constexpr bool isKeyFrame(FrameSubType type)
{
    return type == FrameSubType::I || type == FrameSubType::IVariant1 || type == FrameSubType::IVariant2;
}

enum class FrameStatus : int32_t {
    Good = 0,
    NoFrame = 2, ///< No valid frame here: the record spans the bytes up to the next frame start.
    BadHeaderChecksum = 3,
    BadPayload = 4,
    StrayTrailer = 5,
    FramesLost = 7, ///< A notice without bytes: the sequence numbers have a gap before the next frame.
    BadPicture = 8,
    BadPictureHeader = 9,
    Incomplete = 11, ///< A ZVAV trailer with another length, or a field without its partner.
};

enum class EncryptMethod : int32_t { None = 0, Aes = 1 };

enum class KeyType : int { None = 0, Aes = 1 };

/// Values of `ParserFrameInfo::deinterlace`.
constexpr int32_t kTwoFields = 0;
constexpr int32_t kOneField = 1;
constexpr int32_t kWholeFrame = 2;

constexpr int32_t kDefaultFrameRate = 25;

} // namespace Zarvo::StreamParser
