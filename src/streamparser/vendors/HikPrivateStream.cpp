#include "streamparser/vendors/HikPrivateStream.h"

#include "streamparser/core/DateTime.h"
#include "streamparser/core/ScanCursor.h"
#include "streamparser/core/Words.h"

namespace Zarvo::StreamParser {

using namespace std::string_view_literals;

namespace {

bool isHeaderWord(uint32_t word)
{
    return word == kLittleEndianOne || word == kHikMediaHeaderWord || word == fourCc("4HKH") || word == fourCc("4MSH");
}

} // namespace

Result CHikPrivateStream::parse(CLogicData& window, IFrameCallBack& sink)
{
    size_t pos = 0;
    while (const auto start = findWord(window.bytes(), pos, isHeaderWord)) {
        const auto end = start->word == kLittleEndianOne ? readGroup(window, start->pos, sink)
                                                         : readFileHeader(window, start->pos, start->word);
        if (!end)
            return window.keepFrom(start->pos);
        pos = *end;
    }
    return window.keepFrom(startOfCutWord(window, pos));
}

std::optional<size_t> CHikPrivateStream::readFileHeader(const CLogicData& window, size_t pos, uint32_t word)
{
    const ByteView bytes = window.span(pos, HikFileHeader::kSize);
    if (bytes.empty())
        return std::nullopt;
    if (word == kHikMediaHeaderWord) {
        const HikSizeSettings sizes = m_file.sizes;
        m_file = parseHikMediaHeader(bytes);
        m_file.sizes = sizes;
    } else {
        m_file = parseHikFileHeader(bytes);
    }
    return pos + bytes.size();
}

std::optional<size_t> CHikPrivateStream::readGroup(CLogicData& window, size_t pos, IFrameCallBack& sink)
{
    if (!window.has(pos, HikGroupHeader::kSize))
        return std::nullopt;
    if (!takeGroupHeader(window.from(pos)))
        return pos + 1;
    if (!findBlocks(window, pos))
        return std::nullopt;

    for (const auto& [offset, header] : m_walk.blocks) {
        if (header.kind == HikBlockKind::Data)
            continue;
        const size_t blockPos = pos + offset;
        const ParserFrameInfo frame = recordOf(header, window.span(blockPos, HikBlockHeader::kSize + header.length));
        window.setFramePositions(blockPos + size_t(frame.frameLength - frame.payloadLength), blockPos);
        sink.onFrame(frame);
    }
    return pos + m_walk.length;
}

bool CHikPrivateStream::takeGroupHeader(ByteView bytes)
{
    const auto group = parseHikGroupHeader(bytes, m_file.sizes);
    if (group) {
        m_group = *group;
        m_picture = group->pictureSize.value_or(m_picture);
    }
    return group.has_value();
}

bool CHikPrivateStream::findBlocks(const CLogicData& window, size_t pos)
{
    constexpr size_t kLookahead = 28;

    if (m_walk.streamOffset != window.base() + pos)
        m_walk = {.streamOffset = window.base() + pos};
    while (m_walk.blocks.size() < m_group.blockCount) {
        const ByteView rest = window.from(pos + m_walk.length);
        if (rest.size() < HikBlockHeader::kSize)
            return false;
        const auto header = parseHikBlockHeader(rest, m_picture);
        if (!header || header->length > kMaxStatedLength) {
            ++m_walk.length;
            continue;
        }
        const size_t blockSize = HikBlockHeader::kSize + header->length;
        if (rest.size() < blockSize + kLookahead)
            return false;
        m_walk.blocks.push_back({m_walk.length, *header});
        m_walk.length += blockSize;
    }
    return true;
}

ParserFrameInfo CHikPrivateStream::recordOf(const HikBlockHeader& header, ByteView block)
{
    ParserFrameInfo frame{.encodeType = m_file.videoCodec,
                          .streamType = StreamType::HikPrivate,
                          .dateTime = decodePackedDateTime(m_group.packedDateTime)};
    describeBlock(header, frame);

    // Video that is not a standard stream cannot be decoded without the block's header.
    const ByteView data = block.subspan(HikBlockHeader::kSize);
    frame.setFrame(block);
    frame.setPayload(frame.frameType == FrameType::Audio || startsWith(data, "\0\0\0\1"sv) ? data : block);
    return frame;
}

void CHikPrivateStream::describeBlock(const HikBlockHeader& header, ParserFrameInfo& frame)
{
    frame.width = int32_t(m_picture.width);
    frame.height = int32_t(m_picture.height);
    frame.frameRate = m_group.frameRate;
    frame.deinterlace = header.progressive ? kTwoFields : kWholeFrame;
    if (header.kind == HikBlockKind::Audio) {
        m_file.audio.describe(frame);
        frame.sequence = m_counters.nextAudioSequence();
        return;
    }
    frame.frameType = FrameType::Video;
    frame.sequence = m_counters.nextVideoSequence();
    if (header.kind == HikBlockKind::IFrame)
        frame.frameSubType = FrameSubType::I;
    else
        frame.frameSubType = header.kind == HikBlockKind::PFrame ? FrameSubType::P : FrameSubType::B;
}

Result CHikPrivateStream::parseFrameRecord(ParserFrameInfo& frame)
{
    ByteView block = frame.frameBytes();
    if (block.size() < HikGroupHeader::kSize)
        return kBadArgument;
    if (takeGroupHeader(block))
        block = block.subspan(HikGroupHeader::kSize);
    const auto header = parseHikBlockHeader(block, m_picture);
    if (!header || header->kind == HikBlockKind::Audio || header->kind == HikBlockKind::Data)
        return kBadArgument;

    describeBlock(*header, frame);
    frame.encodeType = EncodeType::PrivateVideo;
    frame.setPayload(block);
    return kOk;
}

} // namespace Zarvo::StreamParser
