// The file, group and block headers of the Hik formats, for their parsers and for the type detector.
// These functions keep no state: any thread may call them.
#pragma once

#include "streamparser/ParserFrameInfo.h"
#include "streamparser/core/Words.h"

#include <cstdint>
#include <optional>

namespace Zarvo::StreamParser {

struct HikPictureSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

/// What a "4HKH" or "4MSH" file header says about picture sizes; all zero without one.
struct HikSizeSettings {
    uint32_t formatTag = 0;
    uint16_t videoStandard = 0;
    uint32_t sizeCode = 0;
};

struct HikAudioFormat {
    EncodeType codec = EncodeType::Unknown;
    int32_t channels = 0;
    int32_t bitsPerSample = 0;
    int32_t sampleRate = 0;
    int32_t bitRate = 0;

    /// Makes `frame` an audio record of this format.
    void describe(ParserFrameInfo& frame) const;
};

struct HikFileHeader {
    static constexpr size_t kSize = 40;

    EncodeType videoCodec = EncodeType::PrivateVideo;
    HikAudioFormat audio;
    HikSizeSettings sizes;
};

constexpr uint32_t kHikMediaHeaderWord = fourCc("IMKH");

struct HikGroupHeader {
    static constexpr size_t kSize = 48;

    uint32_t blockCount = 0;
    std::optional<HikPictureSize> pictureSize; ///< Only video groups have one.
    int32_t frameRate = 0;
    uint32_t packedDateTime = 0;
};

enum class HikBlockKind { Audio, IFrame, PFrame, BFrame, Data };

struct HikBlockHeader {
    static constexpr size_t kSize = 20;

    HikBlockKind kind = HikBlockKind::Data;
    bool progressive = false;
    uint32_t length = 0; ///< Of the data behind the header.
};

/// The older file header, which begins with "4HKH" or "4MSH".
HikFileHeader parseHikFileHeader(ByteView bytes);

/// The newer one, which begins with "IMKH" and says nothing about picture sizes.
HikFileHeader parseHikMediaHeader(ByteView bytes);

/// Nothing unless `bytes` begin with a whole, plausible group header.
std::optional<HikGroupHeader> parseHikGroupHeader(ByteView bytes, const HikSizeSettings& settings);

/// Nothing unless `bytes` begin with a whole block header of a known type, whose length suits that type.
std::optional<HikBlockHeader> parseHikBlockHeader(ByteView bytes, HikPictureSize picture);

} // namespace Zarvo::StreamParser
