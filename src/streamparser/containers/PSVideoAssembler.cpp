#include "streamparser/containers/PSVideoAssembler.h"

namespace Zarvo::StreamParser {

using MediaBase::PictureStructure;

namespace {

std::unique_ptr<CESParser> createPictureCutter(EncodeType codec)
{
    const bool canCut = codec == EncodeType::Mpeg4 || codec == EncodeType::H264 || codec == EncodeType::Svac;
    return canCut ? createESParser(codec) : nullptr;
}

} // namespace

std::optional<ParserFrameInfo> CPSVideoAssembler::input(ByteView payload, EncodeType codec)
{
    std::optional<ParserFrameInfo> finished;
    if (!m_codec) {
        m_codec = createPictureCutter(codec == EncodeType::Unknown ? guessCodec(payload) : codec);
    } else if (m_picture.holdsPicture(*m_codec) && m_codec->startsPicture(payload)) {
        const ParserFrameInfo latest = describePicture(m_waitingBytes);
        m_fields |= latest.esParserValue;
        if (m_fields == 0 || m_fields == int32_t(PictureStructure::Frame))
            finished = finish(m_waitingBytes ? describePicture() : latest);
        else
            m_waitingBytes = m_picture.bytes().size();
    }
    m_picture.append(payload);
    // The buffer starts afresh when it outgrows its limit.
    m_waitingBytes = std::min(m_waitingBytes, m_picture.bytes().size());
    return finished;
}

std::optional<ParserFrameInfo> CPSVideoAssembler::flush()
{
    return finish(m_codec ? describePicture() : ParserFrameInfo());
}

ParserFrameInfo CPSVideoAssembler::describePicture(size_t from)
{
    ParserFrameInfo frame;
    describeVideo(*m_codec, m_picture.bytes().subspan(from), frame);
    return frame;
}

std::optional<ParserFrameInfo> CPSVideoAssembler::finish(ParserFrameInfo frame)
{
    m_fields = 0;
    m_waitingBytes = 0;
    frame.setFrameAndPayload(m_copies.adopt(m_picture.take()));
    if (!frame.payload)
        return std::nullopt;
    frame.frameType = FrameType::Video;
    frame.sequence = m_helper.nextVideoSequence();
    m_helper.carryKeyFrameProperties(frame);
    frame.deinterlace = kWholeFrame;
    return frame;
}

} // namespace Zarvo::StreamParser
