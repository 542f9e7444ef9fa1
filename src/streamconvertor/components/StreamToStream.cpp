/*
 * Converts a stream into blocks that the caller fetches, in one of two ways that the destination
 * type settles at construction. For TsNew and PsNew, appendData and convertBuffered work on the
 * component context. For other types, inputData feeds m_context, whose callback collects blocks in
 * m_waiting, and getOutput moves them one at a time to m_handedOut and returns views of them.
 */
#include "streamconvertor/components/StreamToStream.h"

namespace Zarvo::StreamConvertor {

using StreamParser::StreamType;

CStreamToStream::CStreamToStream(std::string_view sourceName, std::string_view destinationName)
    : m_type(streamConvertType(destinationName))
{
    // m_context stays null for these two types, so inputData answers kNotOpen, and the RTP calls
    // only report whether the component is open.
    if (m_type == ConvertType::TsNew || m_type == ConvertType::PsNew) {
        CStreamConvManager::openComponentContext(m_type, m_componentContext);
        return;
    }
    const StreamType source = sourceName == "rtp" || sourceName == "RTP" ? StreamType::Rtp : StreamType::Unknown;
    const auto onBlock = [this](ByteView block) { collect(block); };
    CStreamConvManager::openToStream(source, m_type, onBlock, m_context);
}

bool CStreamToStream::inputData(ByteView data)
{
    return succeeded(m_context ? m_context->inputData(data) : kNotOpen);
}

bool CStreamToStream::inputEnd()
{
    if (m_componentContext) {
        m_componentContext->inputEnd();
        return succeeded(kOk);
    }
    return succeeded(m_context ? m_context->inputEnd() : kNotOpen);
}

// A view lasts until the next call, even one that returns false; for RTP it lasts until a call
// finds nothing waiting. With three packets queued, calls one to three keep all three, and the
// fourth clears them and returns false.
bool CStreamToStream::getOutput(DataPtr& data)
{
    // RTP packets stay until the queue has run dry, so that a caller may gather all of a frame before it sends them.
    if (m_type != ConvertType::Rtp || m_waiting.empty())
        m_handedOut.clear();
    if (m_waiting.empty())
        return false;
    // The block moves first, so that the view refers to the element kept in m_handedOut and not to
    // the one popped below.
    data = std::make_shared<CStreamConvertorDataImpl>(m_handedOut.emplace_back(std::move(m_waiting.front())));
    m_waiting.pop_front();
    return true;
}

bool CStreamToStream::setRtpParam(std::string_view key, int value)
{
    return m_context ? succeeded(m_context->setRtpParam(key, value)) : isOpen();
}

bool CStreamToStream::getRtpParam(std::string_view key, int64_t& value)
{
    return m_context ? succeeded(m_context->getRtpParam(key, value)) : isOpen();
}

bool CStreamToStream::setExtInfo(std::string_view key, ByteView data)
{
    if (!data.data())
        return succeeded(kBadInput);
    if (!m_context)
        return isOpen();
    return succeeded(key == kAesKeyOption ? m_context->setKey(StreamParser::KeyType::Aes, data)
                                          : m_context->setRtpData(key, data));
}

bool CStreamToStream::getRtpData(std::string_view key, MutableByteView buffer, size_t& length)
{
    // Cleared first, so that a refused call leaves no stale length behind.
    length = 0;
    if (buffer.empty())
        return succeeded(kBadInput);
    return m_context ? succeeded(m_context->getRtpData(key, buffer, length)) : isOpen();
}

bool CStreamToStream::getOption(std::string_view key, int64_t& value)
{
    if (!m_context)
        value = 0;
    else if (key == "soundleftout")
        value = m_context->soundLeftOut();
    else if (key == "soundlate")
        value = m_context->soundLate();
    else if (key == "shapeleftout")
        value = m_context->pixelShapeLeftOut();
    else
        value = sourceOption(m_context->sourceMedia(), key);
    return isOpen();
}

bool CStreamToStream::appendData(ByteView data)
{
    return succeeded(m_componentContext ? m_componentContext->appendBuffered(data) : kNotOpen);
}

bool CStreamToStream::convertBuffered(Memory::CPacket& out)
{
    return succeeded(m_componentContext ? m_componentContext->convertBuffered(out) : kNotOpen);
}

bool CStreamToStream::setOption(std::string_view key, int value, int /*extra*/)
{
    // A wait of 500 ms becomes 45000 ticks; the value is widened before the multiplication, so
    // that a long wait cannot overflow an int.
    constexpr int64_t kTicksPerMs = 90;
    if (key == "soundwait" && m_context)
        m_context->waitForSoundUpTo(int64_t{value} * kTicksPerMs);
    return isOpen();
}

void CStreamToStream::collect(ByteView block)
{
    if (block.empty())
        return;
    // RTP keeps packet boundaries, while other types gather everything since the last getOutput
    // into one block: 100 and then 50 bytes wait as two RTP packets, but otherwise as a single
    // block of 150.
    if (m_type == ConvertType::Rtp || m_waiting.empty())
        m_waiting.emplace_back();
    append(m_waiting.back(), block);
}

} // namespace Zarvo::StreamConvertor
