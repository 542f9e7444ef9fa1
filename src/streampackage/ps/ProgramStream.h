// The headers and packets that all our flavours of the MPEG-2 program stream share. Any thread may call these.
#pragma once

#include "mediabase/MpegStreamType.h"
#include "mediabase/Pes.h"
#include "streampackage/PackageRecords.h"

#include <functional>
#include <optional>

namespace Zarvo::StreamPackage {

using MediaBase::ByteWriter;

using MediaBase::MpegStreamType;

/// For the flavours that know only these two.
constexpr MpegStreamType mpeg4OrH264(EncodeType codec)
{
    return codec == EncodeType::Mpeg4 ? MpegStreamType::Mpeg4 : MpegStreamType::H264;
}

/// The standard's stream type for the video codecs that our flavours carry.
MpegStreamType standardVideoType(EncodeType codec);

/// The peers' flavours name all other video as H.264, which players would take H.265 and MPEG-2 for.
MpegStreamType peerVideoType(EncodeType codec);

/// What a map names for sound of this codec: G.711 for all that has no type of its own.
MpegStreamType soundStreamType(EncodeType codec);

/// The peers take G.711 for A-law at 8 kHz.
inline constexpr uint32_t kPeerG711Rate = 8000;

/// How long sound of that type sounds, in ticks of 90 kHz, where its frames tell: AAC in ADTS, MPEG audio, and G.711
/// as the peers take it. Nothing for other codecs, or frames that do not parse.
std::optional<uint64_t> soundTicks(MpegStreamType type, ByteView sound);

/// The codecs that transport and program streams name by stream types that mean them, and the cameras' own, which the
/// tables have always named as they do. Players read no JPEG in these streams.
constexpr bool isMpegSystemsVideo(EncodeType codec)
{
    using enum EncodeType;
    return StreamParser::isH264(codec) || codec == H265 || codec == Mpeg4 || codec == Mpeg2 || codec == Svac ||
           codec == PrivateVideo;
}

/// What the last key frame said of the video.
struct PsVideoFormat {
    EncodeType codec = EncodeType::H264Device;
    uint32_t width = 352;
    uint32_t height = 288;
    uint32_t frameRate = StreamParser::kDefaultFrameRate; ///< Never 0.

    static PsVideoFormat of(const PackageFrameInfo& keyFrame)
    {
        return {keyFrame.encodeType, keyFrame.width, keyFrame.height, keyFrame.frameRateOrDefault()};
    }
};

inline constexpr uint32_t kPsMuxRate = 6150;

/// The longest PES payload into which a frame is cut.
inline constexpr size_t kPsPayloadSize = 61440;

/// Readers of ISO media files take the pack start code that opens a stream for the size of a box of 442 bytes, and
/// read the next box's header from the eight bytes behind it, which end here.
inline constexpr size_t kMisreadBoxHeaderEnd = 0x1BA + 8;

void writeSystemHeader(ByteWriter& out);

/// A stream map is this head, `entriesSize` bytes of entries, and four zeros in place of a CRC.
void writeStreamMapHead(ByteWriter& out, uint16_t entriesSize, uint16_t statedEntriesSize);
void writeStreamMapEntryHead(ByteWriter& out, MpegStreamType type, uint8_t streamId, uint16_t infoSize);

/// The 36-byte map that always names one video and one audio stream.
void writeFixedStreamMap(ByteWriter& out, const PsVideoFormat& format, MpegStreamType video, MpegStreamType audio);

/// Gives the header for a payload of that size, which is or is not the first of its frame.
using PesHeaderMaker = std::function<MediaBase::PesHeader(bool first, size_t payloadSize)>;

/// Writes a picture as PES packets: one for each stretch between two four-byte start codes if `cutsAtStartCodes`, and
/// the rest in pieces of kPsPayloadSize. A stretch too long for a packet is cut like the rest.
void writeVideoPackets(ByteWriter& out, ByteView picture, bool cutsAtStartCodes, const PesHeaderMaker& headerFor);

/// One PES packet, or several for more than a packet can hold.
void writeAudioPackets(ByteWriter& out, ByteView sound, uint64_t pts);

/// The most that any flavour makes of this frame.
size_t maxProgramStreamSize(ByteView frame);

} // namespace Zarvo::StreamPackage
