#pragma once

#include "streamparser/elementary/ESParser.h"

namespace Zarvo::StreamParser {

/// Gathers the pieces of one frame. A frame that outgrows kMaxSize is lost, so a stream that never ends one cannot
/// take all memory. One thread at a time.
class AssemblyBuffer {
public:
    static constexpr size_t kMaxSize = size_t{16} << 20;

    void append(ByteView piece);
    void clear();

    /// Ends the frame. Empty if it lost its beginning to the limit.
    Bytes take();

    /// Ends the frame at `size` bytes; the rest begins the next.
    Bytes takeFirst(size_t size);

    ByteView bytes() const { return m_bytes; }
    bool empty() const { return m_bytes.empty(); }

    /// Reads only what was appended since the last call.
    bool holdsPicture(const CESParser& codec);

private:
    Bytes m_bytes;
    size_t m_lastFrameSize = 0;
    size_t m_searched = 0; ///< So many bytes have been searched for a picture.
    bool m_holdsPicture = false;
    bool m_overflowed = false;
};

} // namespace Zarvo::StreamParser
