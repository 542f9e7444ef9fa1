#pragma once

#include "streamparser/ParserFrameInfo.h"

#include <optional>

namespace Zarvo::StreamParser {

/// What the maps of a Hik program stream have said in their entries and private descriptors.
struct HikStreamMap {
    static constexpr uint32_t kDefaultFrameInterval = 3600;

    EncodeType videoCodec = EncodeType::Unknown;
    EncodeType audioCodec = EncodeType::Unknown;
    ParserDateTime dateTime;

    int32_t width = 0;
    int32_t height = 0;
    std::optional<int32_t> displayWidth;
    std::optional<int32_t> displayHeight;
    bool interlaced = false;
    uint8_t bFrameCount = 0;                        ///< Behind each P frame.
    uint32_t frameInterval = kDefaultFrameInterval; ///< In 90 kHz ticks; never 0.

    int32_t sampleRate = 0;
    int32_t audioBitRate = 0;
};

/// `known`, updated by the whole map in `packet`; nothing if that is malformed. Any thread may call it.
std::optional<HikStreamMap> parseHikStreamMap(ByteView packet, HikStreamMap known);

} // namespace Zarvo::StreamParser
