#include "streamsvr/util/MediaFrame.h"

#include "streamsvr/util/FrameStateConfig.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>

namespace Zarvo::StreamSvr {

CMediaFrame::CMediaFrame(size_t size, MemoryType memoryType) : m_memoryType(memoryType)
{
    if (isPacket())
        m_frame = Stream::CMediaFrame(size);
    else if (!isExternal())
        STREAMSVR_LOG(Error, "Unknown memory manager type!type:%d \n", static_cast<int>(memoryType));
}

CMediaFrame CMediaFrame::copyOf(ByteView bytes)
{
    CMediaFrame frame(bytes.size());
    if (frame.valid())
        std::ranges::copy(bytes, frame.getBuffer());
    return frame;
}

CMediaFrame CMediaFrame::viewOf(Memory::CPacket block, ByteView bytes)
{
    CMediaFrame frame(0, MemoryType::External);
    frame.m_viewedBlock = std::move(block);
    frame.m_external = bytes;
    return frame;
}

size_t CMediaFrame::putBuffer(ByteView data)
{
    if (!data.data() || !(isPacket() || isExternal())) {
        STREAMSVR_LOG(Error, "unknow type, type:%d, buffer(%p)\n", static_cast<int>(m_memoryType),
                      static_cast<const void*>(data.data()));
        return 0;
    }
    if (isPacket())
        return m_frame.append(data);
    m_external = data;
    return data.size();
}

bool CMediaFrame::setSize(size_t size)
{
    if (!isExternal())
        return m_frame.setUsedSize(size);
    m_external = {m_external.data(), size};
    return true;
}

void CMediaFrame::copyAttributes(const CMediaFrame& source)
{
    setFrameType(source.frame_type());
    setLevel(source.getLevel());
    setTimestamp(source.getTimestamp());
    if (!getFrameTimingFlag())
        return;
    setSequence(source.getSequence());
    for (int slot = 1; slot < Stream::CMediaFrame::kTimeSlots; ++slot)
        setTimestamp(source.getTimestamp(slot), slot);
}

} // namespace Zarvo::StreamSvr
