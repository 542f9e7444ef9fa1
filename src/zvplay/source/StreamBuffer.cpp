/*
 * Queues the frames that the splitter cuts from the input and keeps their byte total in step.
 */
#include "zvplay/source/StreamBuffer.h"

namespace Zarvo::Play {

void StreamBuffer::input(ByteView data)
{
    add(m_splitter.split(data));
}

void StreamBuffer::end()
{
    add(m_splitter.end());
}

void StreamBuffer::add(std::vector<Frame> frames)
{
    for (Frame& frame : frames) {
        m_bytes += frame.whole.size();
        m_frames.push_back(std::move(frame));
    }
}

Frame StreamBuffer::take()
{
    // The caller must have seen front() give a frame first.
    Frame frame = std::move(m_frames.front());
    m_frames.pop_front();
    m_bytes -= frame.whole.size();
    return frame;
}

void StreamBuffer::skipToNewest()
{
    // Stays the whole queue unless a key picture comes after the front one.
    size_t dropped = m_frames.size();
    for (size_t index = 1; index < m_frames.size(); ++index) {
        if (m_frames[index].isPicture() && !m_frames[index].dependent)
            dropped = index;
    }
    while (dropped-- > 0)
        take();
}

} // namespace Zarvo::Play
