#pragma once

#include "zvplay/source/Splitter.h"

#include <deque>

namespace Zarvo::Play {

/// The frames of a stream that wait to be played. One thread at a time.
class StreamBuffer {
public:
    void input(ByteView data);
    /// Takes in the frames that waited for the stream's end.
    void end();

    /// Null when there is none.
    const Frame* front() const { return m_frames.empty() ? nullptr : &m_frames.front(); }
    Frame take();

    size_t bytes() const { return m_bytes; }
    Milliseconds backlog() const { return front() ? m_frames.back().time - front()->time : Milliseconds(0); }

    /// Drops all before the newest key picture, or simply all if that gains nothing.
    void skipToNewest();

private:
    void add(std::vector<Frame> frames);

    Splitter m_splitter;
    std::deque<Frame> m_frames;
    size_t m_bytes = 0;
};

} // namespace Zarvo::Play
