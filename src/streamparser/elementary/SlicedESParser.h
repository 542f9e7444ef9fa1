#pragma once

#include "streamparser/elementary/ESParser.h"

#include <optional>

namespace Zarvo::StreamParser {

/// The codecs whose pictures can be told apart only by reading slice headers with the help of the last SPS: H.264 and
/// SVAC. One thread at a time.
class CSlicedESParser : public CESParser {
public:
    enum class UnitKind { Slice, Sps, Other };

    struct Sequence {
        int32_t width = 0; ///< As shown, after cropping.
        int32_t height = 0;
        int32_t frameRate = 0;
        bool interlaced = false;
        int32_t frameDuration = 0; ///< In ticks of 90 kHz; 0 where the sequence does not tell.
    };

    struct Slice {
        FrameSubType frameType{};
        uint32_t firstMacroblock = 0;
        uint32_t sliceType = 0;
        uint32_t frameNumber = 0;
        MediaBase::PictureStructure structure = MediaBase::PictureStructure::Frame;
    };

    /// By the byte behind the start code.
    virtual UnitKind unitKind(uint8_t nalHeader) const = 0;

    /// Both read the first NAL unit of `data`. The SPS is remembered for the slices that follow.
    virtual Sequence parseSps(ByteView data) = 0;
    virtual std::optional<Slice> parseSliceHeader(ByteView data) const = 0;
};

} // namespace Zarvo::StreamParser
