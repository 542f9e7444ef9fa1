/*
 * Builds ZVAV clips in memory for tests out of encoded pictures and optional sound. For each
 * picture, zvavFrames emits a video frame and then the sound that begins during it, taking both
 * positions from the picture's index and the frame rate. Headers, extensions and bodies are joined
 * in one place, so a frame's kind differs just in its extensions and type. The results can then be
 * given a false length or be joined into one stream.
 */
#include "support/ZvavClip.h"

#include "mediabase/AesEcb.h"
#include "mediabase/Checksums.h"

#include <map>
#include <stdexcept>

namespace Zarvo::Test {

using namespace MediaBase;

namespace {

constexpr uint8_t kAlawCodec = 14;
constexpr int kAlawRate = 8000;
const std::map<VideoCodec, uint8_t> kVideoCodecs = {
    {VideoCodec::Mpeg4, 1}, {VideoCodec::H264, 2},  {VideoCodec::Jpeg, 5},
    {VideoCodec::Mpeg2, 9}, {VideoCodec::H265, 12},
};

int msOf(const ClipOptions& options, size_t index)
{
    return static_cast<int>(index) * 1000 / options.video.frameRate;
}

// Adds the clip's running time to the start's time of day; the date itself stays that of the
// start. The timestamp keeps the low 16 bits: from 10:00:00, a frame at 69800 ms is dated 10:01:09
// and stamped 69800 - 65536 = 4264.
ZVAVFrameHeader headerAtMs(const ClipOptions& options, uint32_t index, ZVAVFrameType type, int ms)
{
    ZVAVDateTime time = options.start;
    const int seconds = time.hour * 3600 + time.minute * 60 + time.second + ms / 1000;
    time.hour = seconds / 3600 % 24;
    time.minute = seconds / 60 % 60;
    time.second = seconds % 60;
    return {.type = type, .sequence = index, .dateTime = time.pack(), .timestamp = static_cast<uint16_t>(ms)};
}

ZVAVFrameHeader headerAt(const ClipOptions& options, uint32_t index, ZVAVFrameType type)
{
    return headerAtMs(options, index, type, msOf(options, index));
}

Bytes frameOf(const ZVAVFrameHeader& header, ByteView extensions, ByteView body)
{
    Bytes frame;
    ByteWriter out(frame);
    writeZVAVFrame(out, header, extensions, body);
    return frame;
}

// Takes the picture by value because encryption works in place, and a looping clip uses the same
// picture again. The checksum is taken before that, so it covers the plain bytes and fits only
// once the body is decrypted.
Bytes videoFrame(const ClipOptions& options, uint32_t index, MediaPacket picture)
{
    const VideoOptions& video = options.video;
    Bytes extensions;
    ByteWriter out(extensions);
    ZVAVFrameType type = ZVAVFrameType::PFrame;
    if (picture.key) {
        type = video.codec == VideoCodec::Jpeg ? ZVAVFrameType::Jpeg : ZVAVFrameType::IFrame;
        writeZVAVPictureSize(out, video.width, video.height);
        writeZVAVVideoFormat(out, kVideoCodecs.at(video.codec), video.frameRate);
    }
    out.u8(static_cast<uint8_t>(ZVAVTag::Verification));
    out.le32(wordSum(picture.data));
    out.fill(3);

    if (picture.key && !options.key.empty()) {
        AesEcb cipher;
        if (!cipher.setKey(options.key) || !cipher.encrypt(picture.data, picture.data))
            throw std::invalid_argument("not an AES key");
        out.u8(static_cast<uint8_t>(ZVAVTag::EncryptedRegion));
        out.fill(3); // AES, from the body's first byte
        out.le32(AesEcb::wholeBlocks(picture.data.size()));
    }
    return frameOf(headerAt(options, index, type), extensions, picture.data);
}

Bytes audioFrame(const ClipOptions& options, uint32_t index, ByteView samples)
{
    Bytes extensions;
    ByteWriter out(extensions);
    writeZVAVAudioFormat(out, 1, kAlawCodec, *zvavSampleRateIndex(kAlawRate));
    return frameOf(headerAt(options, index, ZVAVFrameType::Audio), extensions, samples);
}

// Stamps the sound with its own time but the sequence number of the picture it follows. A sample
// rate that ZVAV has no index for throws here.
Bytes soundFrame(const ClipOptions& options, uint32_t index, int ms, ByteView body)
{
    const ClipSound& sound = options.sound;
    Bytes extensions;
    ByteWriter out(extensions);
    writeZVAVAudioFormat(out, static_cast<uint8_t>(sound.channels), sound.codec,
                         zvavSampleRateIndex(sound.sampleRate).value());
    return frameOf(headerAtMs(options, index, ZVAVFrameType::Audio, ms), extensions, body);
}

} // namespace

std::vector<Bytes> zvavFrames(const ClipOptions& options)
{
    const std::vector<MediaPacket> pictures = packetsOf(videoFixture(options.video));
    // One byte is one sample, so at 25 pictures a second picture 3 begins at byte 3 * 8000 / 25 =
    // 960. Past the end of the A-law this stays at its size, which leaves later pictures without
    // sound.
    const auto firstSampleOf = [&](size_t picture) {
        return std::min(picture * kAlawRate / options.video.frameRate, options.alaw.size());
    };

    std::vector<Bytes> frames;
    // The index runs on through the loops, so sequence numbers and times keep rising while
    // pictures and A-law start over.
    for (uint32_t index = 0; index < pictures.size() * options.loops; ++index) {
        const size_t picture = index % pictures.size();
        frames.push_back(videoFrame(options, index, pictures[picture]));
        const ByteView samples =
            ByteView(options.alaw).first(firstSampleOf(picture + 1)).subspan(firstSampleOf(picture));
        if (options.soundFrameSize == 0 && !samples.empty())
            frames.push_back(audioFrame(options, index, samples));
        // The frames that begin beside this picture.
        if (const size_t size = options.soundFrameSize; size != 0) {
            // Rounds up to the first multiple of the size within this picture's span. With 1000
            // bytes a frame, picture 3 spans 960 to 1280 and gets the frame at 1000, while picture
            // 1, from 320 to 640, gets none. The last frame may be shorter.
            for (size_t at = (firstSampleOf(picture) + size - 1) / size * size; at < firstSampleOf(picture + 1);
                 at += size)
                frames.push_back(
                    audioFrame(options, index,
                               ByteView(options.alaw).subspan(at).first(std::min(size, options.alaw.size() - at))));
        }
        const int loopMs = static_cast<int>(index / pictures.size()) * msOf(options, pictures.size());
        for (const auto& [ms, body] : options.sound.frames) {
            // The last picture also takes the sound that begins after it, which would otherwise be
            // lost.
            if (ms >= msOf(options, picture) && (ms < msOf(options, picture + 1) || picture + 1 == pictures.size()))
                frames.push_back(soundFrame(options, index, loopMs + ms, body));
        }
    }
    return frames;
}

std::vector<Bytes> claimingLength(std::vector<Bytes> frames, uint32_t length)
{
    constexpr size_t kLengthAt = 12;
    constexpr size_t kChecksumAt = MediaBase::kZVAVHeaderSize - 1;
    for (Bytes& frame : frames) {
        for (size_t i = 0; i < 4; ++i)
            frame.at(kLengthAt + i) = uint8_t(length >> (8 * i));
        // Comes after the length is written, since the sum covers it. The bodies keep their real
        // size.
        frame.at(kChecksumAt) = MediaBase::sum8(ByteView(frame).first(kChecksumAt));
    }
    return frames;
}

Bytes joined(const std::vector<Bytes>& pieces)
{
    Bytes all;
    for (const Bytes& piece : pieces)
        append(all, piece);
    return all;
}

} // namespace Zarvo::Test
