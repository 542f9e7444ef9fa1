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
        const ParserFrameInfo frame = describePicture();
        m_fields |= frame.esParserValue;
        // A lone field waits for its partner.
        if (m_fields == 0 || m_fields == int32_t(PictureStructure::Frame))
            finished = finish(frame);
    }
    m_picture.append(payload);
    return finished;
}

std::optional<ParserFrameInfo> CPSVideoAssembler::flush()
{
    return finish(m_codec ? describePicture() : ParserFrameInfo());
}

ParserFrameInfo CPSVideoAssembler::describePicture()
{
    ParserFrameInfo frame;
    describeVideo(*m_codec, m_picture.bytes(), frame);
    return frame;
}

std::optional<ParserFrameInfo> CPSVideoAssembler::finish(ParserFrameInfo frame)
{
    m_fields = 0;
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
