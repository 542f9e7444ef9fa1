#include "streamparser/containers/PSVideoAssembler.h"

#include "mediabase/Mpeg2Headers.h"
#include "mediabase/Mpeg4Headers.h"
#include "mediabase/NalUnits.h"

#include <algorithm>

namespace Zarvo::StreamParser {

using MediaBase::PictureStructure;
using MediaBase::StartCode;

namespace {

std::unique_ptr<CESParser> createPictureCutter(EncodeType codec)
{
    const bool canCut = codec == EncodeType::Mpeg4 || codec == EncodeType::H264 || codec == EncodeType::H265 ||
                        codec == EncodeType::Mpeg2 || codec == EncodeType::Svac;
    return canCut ? createESParser(codec) : nullptr;
}

/// Whether the unit holds coded picture data.
bool carriesPicture(const CESParser& codec, const StartCode& start, ByteView unit)
{
    switch (codec.encodeType()) {
    case EncodeType::Mpeg2:
        return MediaBase::Mpeg2Code::isSlice(start.code);
    case EncodeType::Mpeg4:
        return start.code == MediaBase::Mpeg4Code::kVop;
    default:
        return codec.hasPicture(unit);
    }
}

/// Whether the unit opens the next picture once the one under way holds its data.
bool beginsPicture(const CESParser& codec, const StartCode& start, ByteView unit)
{
    using namespace MediaBase::Mpeg2Code;
    switch (codec.encodeType()) {
    case EncodeType::Mpeg2:
        return start.code == kSequenceHeader || start.code == kGroup || start.code == kPicture;
    case EncodeType::Mpeg4:
        // Nothing but headers of the next picture follows a VOP.
        return true;
    default:
        return codec.startsPicture(unit);
    }
}

/// Where the unit of `start` begins, with the zero of a long start code. MPEG-2 has no long codes: its slices may end
/// in a zero byte, which a picture cannot do without.
size_t unitBegin(const CESParser& codec, ByteView bytes, const StartCode& start)
{
    const bool longCode =
        codec.encodeType() != EncodeType::Mpeg2 && start.position > 0 && bytes[start.position - 1] == 0;
    return longCode ? start.position - 1 : start.position;
}

} // namespace

std::vector<ParserFrameInfo> CPSVideoAssembler::input(ByteView payload, EncodeType codec, const Times& times)
{
    std::vector<ParserFrameInfo> pictures;
    const size_t before = m_picture.bytes().size();
    m_picture.append(payload);
    // A stream that names no codec is told by its data, which may take more than one packet: writers that give each
    // unit a packet of its own begin with an access unit delimiter, which H.264 and H.265 share.
    if (!m_codec && (before == 0 || m_guessing)) {
        const EncodeType found = codec == EncodeType::Unknown ? guessCodec(m_picture.bytes()) : codec;
        m_guessing = found == EncodeType::Unknown;
        m_codec = createPictureCutter(found);
    }
    if (m_picture.bytes().size() < before + payload.size()) {
        // The buffer started afresh when it outgrew its limit.
        m_packets.clear();
        m_searchFrom = m_waitingBytes = 0;
        m_holdsData = false;
        m_fields = 0;
    }
    const size_t end = m_picture.bytes().size();
    if (times.presentation >= 0)
        m_packets.push_back({end - payload.size(), end, times});
    if (m_codec)
        cut(false, pictures);
    return pictures;
}

std::vector<ParserFrameInfo> CPSVideoAssembler::flush()
{
    std::vector<ParserFrameInfo> pictures;
    if (m_codec)
        cut(true, pictures);
    const size_t size = m_picture.bytes().size();
    if (auto last = finish(m_codec ? describePicture(0, size) : ParserFrameInfo(), size))
        pictures.push_back(*last);
    m_searchFrom = 0;
    m_holdsData = false;
    return pictures;
}

void CPSVideoAssembler::cut(bool ending, std::vector<ParserFrameInfo>& pictures)
{
    for (auto start = MediaBase::nextStartCode(m_picture.bytes(), m_searchFrom); start;) {
        const ByteView bytes = m_picture.bytes();
        const auto next = MediaBase::nextStartCode(bytes, start->codePosition());
        // Two bytes behind the code tell whether a unit begins a picture.
        constexpr size_t kHeadBytes = 2;
        if (!next && !ending && start->body.size() < kHeadBytes) {
            m_searchFrom = start->position;
            return;
        }
        const size_t begin = unitBegin(*m_codec, bytes, *start);
        const ByteView unit = bytes.subspan(begin, (next ? unitBegin(*m_codec, bytes, *next) : bytes.size()) - begin);
        if (m_holdsData && begin > 0 && beginsPicture(*m_codec, *start, unit)) {
            const ParserFrameInfo latest = describePicture(m_waitingBytes, begin);
            m_holdsData = false;
            m_fields |= latest.esParserValue;
            if (m_fields == 0 || m_fields == int32_t(PictureStructure::Frame)) {
                if (auto picture = finish(m_waitingBytes ? describePicture(0, begin) : latest, begin))
                    pictures.push_back(*picture);
                // What is left begins with this unit.
                start = MediaBase::nextStartCode(m_picture.bytes());
                continue;
            }
            m_waitingBytes = begin;
        }
        m_holdsData = m_holdsData || carriesPicture(*m_codec, *start, unit);
        if (!next) {
            m_searchFrom = start->codePosition();
            return;
        }
        start = next;
    }
    // A start code may have begun in the last bytes.
    const size_t size = m_picture.bytes().size();
    m_searchFrom = std::max(m_searchFrom, size - std::min(size, MediaBase::kShortStartCode.size()));
}

ParserFrameInfo CPSVideoAssembler::describePicture(size_t from, size_t to)
{
    ParserFrameInfo frame;
    describeVideo(*m_codec, m_picture.bytes().subspan(from, to - from), frame);
    return frame;
}

CPSVideoAssembler::Times CPSVideoAssembler::timesOfFirst()
{
    const auto packet = std::ranges::find_if(m_packets, [](const Packet& each) { return each.begin == 0; });
    if (packet == m_packets.end() || packet->taken)
        return {};
    packet->taken = true;
    return packet->times;
}

std::optional<ParserFrameInfo> CPSVideoAssembler::finish(ParserFrameInfo frame, size_t size)
{
    const Times times = timesOfFirst();
    m_fields = 0;
    m_waitingBytes = 0;
    m_searchFrom = 0;
    frame.setFrameAndPayload(m_copies.adopt(m_picture.takeFirst(size)));
    // The packets keep their places in what is left.
    std::erase_if(m_packets, [size](const Packet& packet) { return packet.end <= size; });
    for (Packet& packet : m_packets) {
        packet.begin = packet.begin > size ? packet.begin - size : 0;
        packet.end -= size;
    }
    if (!frame.payload)
        return std::nullopt;
    frame.frameType = FrameType::Video;
    frame.sequence = m_helper.nextVideoSequence();
    m_helper.carryKeyFrameProperties(frame);
    frame.deinterlace = kWholeFrame;
    frame.presentationTime = times.presentation;
    frame.decodeTime = times.decode;
    return frame;
}

} // namespace Zarvo::StreamParser
