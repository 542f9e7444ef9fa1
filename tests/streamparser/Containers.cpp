/*
 * Makes the short clips that the container tests feed to their parsers, and checks the records
 * that come back against the same clips. The expected pictures and audio are read from the source
 * files, so no checksum is written down here. Both checks allow a shortfall at the end, but no
 * gap, change or surplus before it. The remaining helpers put byte sequences together by hand,
 * from PES packets to single H.264 units.
 */
#include "Containers.h"

#include "mediabase/NalUnits.h"
#include "mediabase/Pes.h"

#include <gtest/gtest.h>

#include <map>

namespace Zarvo::Test {

using namespace StreamParser;

std::string shortClip(VideoCodec codec)
{
    return videoFixture({codec, 160, 120, 25, 30, 10, ""});
}

std::string timedClip(VideoCodec codec)
{
    return fixture("-r 25 -i " + shortClip(codec) + " -c copy", "mp4");
}

std::vector<Record> only(const std::vector<Record>& records, FrameType type)
{
    std::vector<Record> chosen = records;
    std::erase_if(chosen, [type](const Record& record) { return record.info.frameType != type; });
    return chosen;
}

void expectShortClip(const std::vector<Record>& records, VideoCodec codec, size_t heldBack)
{
    const auto pictures = only(records, FrameType::Video);
    std::vector<std::string> md5s = pictureMd5s(shortClip(codec));
    ASSERT_GE(pictures.size() + heldBack, md5s.size());
    // Cuts the expected list to what was delivered; with a picture too many it grows by empty
    // strings instead, and the comparison fails.
    md5s.resize(pictures.size());
    EXPECT_EQ(pictureMd5s(payloadsOf(pictures, FrameType::Video), codec), md5s);

    for (int i = 0; const Record& picture : pictures) {
        const ParserFrameInfo& info = picture.info;
        // Worked out before ++i below: picture 0 is a key frame with sequence 1, picture 10 the
        // next one with sequence 11.
        const FrameSubType kind = i % 10 ? FrameSubType::P : FrameSubType::I;
        EXPECT_EQ(info.frameSubType, codec == VideoCodec::Jpeg ? FrameSubType::Jpeg : kind);
        EXPECT_EQ(std::tuple(info.sequence, info.frameStatus), std::tuple(++i, FrameStatus::Good));
        // Over RTP nothing is carried over from the key frame.
        if (info.streamType != StreamType::Rtp || kind == FrameSubType::I) {
            EXPECT_EQ(std::tuple(info.width, info.height, info.frameRate), std::tuple(160, 120, 25));
        }
    }
}

void expectAudio(const std::vector<Record>& records, const std::string& path, size_t heldBack)
{
    const Bytes audio = payloadsOf(records, FrameType::Audio);
    Bytes source = readFile(path);
    // Keeps the next check from passing when no audio came at all.
    ASSERT_GT(source.size(), heldBack);
    EXPECT_GE(audio.size() + heldBack, source.size());
    source.resize(std::min(source.size(), audio.size()));
    EXPECT_EQ(audio, source);
}

// The views may point to temporaries in the caller's argument list, since their bytes are copied
// before the call returns.
Bytes concat(std::initializer_list<ByteView> parts)
{
    Bytes all;
    for (const ByteView part : parts)
        append(all, part);
    return all;
}

Bytes pesPacket(uint8_t streamId, ByteView payload, std::optional<uint64_t> pts)
{
    Bytes packet;
    MediaBase::ByteWriter out(packet);
    MediaBase::writePesHeader(out, {.streamId = streamId, .pts = pts}, payload.size());
    out.bytes(payload);
    return packet;
}

const H264Units& h264Units()
{
    static const H264Units units = [] {
        const Bytes stream = readFile(shortClip(VideoCodec::H264));
        std::map<int, Bytes> first;
        // emplace keeps the first unit of each type and ignores later ones. Types 7 and 8 are the
        // parameter sets, 5 a slice of a key frame and 1 a slice of another picture.
        for (MediaBase::NalReader reader(stream); const auto unit = reader.next();)
            first.emplace(MediaBase::h264NalType(unit->front()), concat({MediaBase::kLongStartCode, *unit}));
        return H264Units{first[7], first[8], first[5], first[1]};
    }();
    return units;
}

} // namespace Zarvo::Test
