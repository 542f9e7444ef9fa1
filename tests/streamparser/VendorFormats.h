#pragma once

#include "Containers.h"

#include <functional>

/// Writers of the older formats and of other manufacturers', none of which a public tool knows.
namespace Zarvo::Test {

/// Bytes at an offset of a header.
struct Field {
    size_t offset;
    Bytes bytes;
};

Bytes le(uint64_t value, size_t size = 4);
Bytes be(uint64_t value, size_t size = 4);
Bytes text(std::string_view characters);

/// `size` bytes of zeros and `fields`, then `payload`.
Bytes header(size_t size, std::initializer_list<Field> fields, ByteView payload = {});

/// A picture of 160x120 or a run of audio, to be wrapped.
struct Sample {
    Bytes data;
    bool key = false;
    uint32_t number = 0; ///< Of the picture, from 1.

    size_t size() const { return data.size(); }
};

/// 2018-05-17 10:20:30.
constexpr uint32_t kPackedDate = 18 << 26 | 5 << 22 | 17 << 17 | 10 << 12 | 20 << 6 | 30;

struct VendorFormat {
    using Writer = std::function<Bytes(const Sample&)>;

    std::string name;
    StreamParser::StreamType type;
    Bytes fileHeader;
    Writer video;
    Writer audio; ///< Null for a format without.

    // What the records say.
    StreamParser::EncodeType codec = StreamParser::EncodeType::H264Device;
    int frameRate = 25;
    int timeStep = 0; ///< From picture to picture.
    int sampleRate = 0;
    StreamParser::EncodeType audioCodec{};
    StreamParser::StreamType recordType = type;
};

const std::vector<VendorFormat>& vendorFormats();
const VendorFormat& vendorFormat(std::string_view name);

/// 30 pictures of three slices each, every tenth a key frame.
std::vector<Sample> pictures(VideoCodec codec = VideoCodec::H264);

Bytes oldAudioFrame(size_t headerSize, ByteView samples);
Bytes hbUnit(uint32_t sequence, ByteView video);
Bytes hikGroup(uint32_t type, uint32_t blocks, uint32_t sizeCode = 120 << 16 | 160);
Bytes hikBlock(uint16_t type, ByteView data);
Bytes hikPack(uint32_t sequence = 0);

/// Of 160x120 H.264 at 20 pictures a second with two B frames, and µ-law; dated 2024-02-28 23:59:59.980.
Bytes hikMap();

/// `flags` end the header: 1 says that more packets follow, 2 that this one continues a frame.
Bytes hikPacket(uint8_t streamId, uint32_t milliseconds, ByteView payload, uint8_t flags = 0, bool priority = true);

Bytes kaerPacket(uint16_t frameNumber, uint8_t hundredths, uint8_t kind, ByteView body);

/// The NAL units of a picture, each behind its length as the Liyuan format states it.
Bytes liyuanUnits(ByteView picture);

struct StarEntry {
    std::string codec;
    uint16_t type;
    Bytes data;
};

/// The entries are 50 ms apart.
Bytes starBlock(uint32_t baseTime, const std::vector<StarEntry>& entries);

} // namespace Zarvo::Test
