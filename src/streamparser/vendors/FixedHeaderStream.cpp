#include "streamparser/vendors/FixedHeaderStream.h"

namespace Zarvo::StreamParser {

bool CFixedHeaderStream::parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    MediaBase::ByteReader in(window.from(pos + kWordSize));
    auto header = readHeader(in);
    if (!in.ok() || (header && header->searchFrom && !searchFrameEnd(window, pos, *header)))
        return false;

    if (!header || header->frameLength < header->size || header->frameLength > kMaxStatedLength) {
        frame.streamType = m_type;
        frame.frameStatus = FrameStatus::NoFrame;
        return true;
    }
    if (!window.has(pos, header->frameLength + header->lookahead))
        return false;

    frame = header->record;
    frame.streamType = m_type;
    frame.setFrame(window.span(pos, header->frameLength));
    frame.setPayload(frame.frameBytes().subspan(header->size));
    describeFrame(*header, frame);
    return true;
}

bool CFixedHeaderStream::searchFrameEnd(const CLogicData& window, size_t pos, Header& header)
{
    const size_t from = m_endSearch.resume(window, pos).value_or(pos + header.searchFrom);
    const auto end =
        findWord(window.bytes(), from, [this](uint32_t word) { return isNextFrameStart(word) || voidsFrame(word); });
    if (!end) {
        m_endSearch.suspend(window, pos, std::max(from, startOfCutWord(window, from)));
        return false;
    }
    header.frameLength = voidsFrame(end->word) ? 0 : end->pos - pos;
    return true;
}

void CFixedHeaderStream::checkFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    // A frame is not held back for the word behind it, or the last one of a recording would never come.
    const auto next = window.readU32BE(pos + size_t(frame.frameLength));
    if (m_confirmation == Confirmation::ByNextStartWord && next && !isNextFrameStart(*next))
        frame.frameStatus = FrameStatus::NoFrame;
}

void CFixedHeaderStream::describeFrame(const Header& header, ParserFrameInfo& frame)
{
    if (frame.frameType != FrameType::Video)
        return;
    chooseCodec(header.codec, frame.payloadBytes());
    if (m_codec) {
        describeVideo(*m_codec, frame.payloadBytes(), frame);
        if (isH264(frame.encodeType))
            frame.encodeType = EncodeType::H264Device;
    }
    frame.sequence = header.sequence ? *header.sequence : nextVideoSequence();
    frame.frameRate = header.frameRate.value_or(frame.frameRate);
    frame.width = header.width.value_or(frame.width);
    frame.height = header.height.value_or(frame.height);
    frame.deinterlace = kWholeFrame;
    carryKeyFrameProperties(frame);
}

void CFixedHeaderStream::chooseCodec(EncodeType stated, ByteView picture)
{
    if (m_codec && (stated == EncodeType::Unknown || stated == m_codec->encodeType()))
        return;
    const EncodeType codec = stated == EncodeType::Unknown ? guessCodec(picture) : stated;
    if (codec == EncodeType::H264 || codec == EncodeType::Mpeg4)
        m_codec = createESParser(codec);
}

} // namespace Zarvo::StreamParser
