#include "streamconvertor/formats/MpegStreamConv.h"

namespace Zarvo::StreamConvertor {

using StreamParser::FrameType;
using StreamParser::ParserFrameInfo;

namespace {

constexpr size_t kMostHeldPictures = 30;

} // namespace

bool CMpegStreamConv::inputFrame(const ParserFrameInfo& frame)
{
    if (frame.payloadBytes().empty())
        return false;
    if (!m_held)
        return write(frame);

    Held& held = m_held->emplace_back(Held{frame, copyOf(frame.payloadBytes())});
    held.frame.setFrameAndPayload(held.data);
    const bool isSound = frame.frameType == FrameType::Audio;
    if (isSound)
        observeAudio(frame);
    const auto pictures =
        std::ranges::count(*m_held, FrameType::Video, [](const Held& each) { return each.frame.frameType; });
    return !(isSound || static_cast<size_t>(pictures) >= kMostHeldPictures) || release();
}

ConvertResult CMpegStreamConv::finish()
{
    release();
    return kOk;
}

/// True when a frame was written.
bool CMpegStreamConv::release()
{
    if (!m_held)
        return false;
    const std::vector<Held> held = std::move(*m_held);
    m_held.reset();
    bool written = false;
    for (const Held& each : held)
        written |= write(each.frame);
    return written;
}

bool CMpegStreamConv::write(const ParserFrameInfo& frame)
{
    const bool isVideo = frame.frameType == FrameType::Video;
    m_started = m_started || (isVideo && StreamParser::isKeyFrame(frame.frameSubType));

    m_block.clear();
    MediaBase::ByteWriter out(m_block);
    if (m_started && isVideo)
        writeVideo(frame, out);
    else if (m_started && frame.frameType == FrameType::Audio)
        writeAudio(frame, out);
    m_output.append(m_block);
    return !m_block.empty();
}

} // namespace Zarvo::StreamConvertor
