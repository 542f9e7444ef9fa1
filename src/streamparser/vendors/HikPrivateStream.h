#pragma once

#include "streamparser/core/FormatParser.h"
#include "streamparser/core/FrameHelper.h"
#include "streamparser/vendors/HikHeaders.h"

#include <vector>

namespace Zarvo::StreamParser {

/// Parses the Hik private format: groups of audio and video blocks, which a file header may describe. The frames of a
/// group come together, once the next group has begun. One thread at a time.
class CHikPrivateStream final : public IStreamAnalzyer {
public:
    Result parse(CLogicData& window, IFrameCallBack& sink) override;
    StreamType getStreamType() const override { return StreamType::HikPrivate; }

    /// Describes the one video block, perhaps behind a group header, that another container has as its frameData.
    Result parseFrameRecord(ParserFrameInfo& frame);

private:
    struct Block {
        size_t offset = 0; ///< From the group header.
        HikBlockHeader header;
    };

    /// How far the blocks of an incomplete group have been found.
    struct GroupWalk {
        uint64_t streamOffset = 0;
        size_t length = HikGroupHeader::kSize;
        std::vector<Block> blocks;
    };

    // Both give the position at which to go on, or nothing until more bytes are there.
    std::optional<size_t> readFileHeader(const CLogicData& window, size_t pos, uint32_t word);
    std::optional<size_t> readGroup(CLogicData& window, size_t pos, IFrameCallBack& sink);

    bool takeGroupHeader(ByteView bytes);
    bool findBlocks(const CLogicData& window, size_t pos);
    ParserFrameInfo recordOf(const HikBlockHeader& header, ByteView block);
    void describeBlock(const HikBlockHeader& header, ParserFrameInfo& frame);

    HikFileHeader m_file;
    HikGroupHeader m_group;
    HikPictureSize m_picture;
    GroupWalk m_walk;
    CFrameHelper m_counters;
};

} // namespace Zarvo::StreamParser
