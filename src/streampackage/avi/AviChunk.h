#pragma once

#include "mediabase/ByteWriter.h"

namespace Zarvo::StreamPackage {

using MediaBase::ByteWriter;

inline constexpr uint32_t kAviChunkHeaderSize = 8;

/// Also the index of the stream in the file.
enum AviStream : size_t { kAviVideo, kAviAudio, kAviStreamCount };

constexpr std::string_view aviChunkId(AviStream stream)
{
    return stream == kAviVideo ? "00dc" : "01wb";
}

/// One chunk while it is being written: whatever goes to the writer during its life is its data.
/// It belongs to the thread that writes.
class CAviChunk {
public:
    /// A "LIST" has a `listType`.
    CAviChunk(ByteWriter& out, std::string_view id, std::string_view listType = {})
        : m_out(out), m_dataStart(out.position() + kAviChunkHeaderSize)
    {
        out.text(id);
        out.le32(0);
        out.text(listType);
    }

    ~CAviChunk()
    {
        const auto size = static_cast<uint32_t>(m_out.position() - m_dataStart);
        m_out.at(m_dataStart - sizeof(size)).le32(size);
        m_out.fill(size % 2);
    }

    CAviChunk(const CAviChunk&) = delete;
    CAviChunk& operator=(const CAviChunk&) = delete;

private:
    ByteWriter& m_out;
    const size_t m_dataStart;
};

/// Where one RIFF has the standard index of one stream.
struct AviIndexLocation {
    uint64_t position = 0;
    uint32_t size = 0;
    uint32_t entries = 0;
};

} // namespace Zarvo::StreamPackage
