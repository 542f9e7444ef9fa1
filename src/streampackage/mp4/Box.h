#pragma once

#include "mediabase/ByteWriter.h"
#include "streampackage/PackageRecords.h"

namespace Zarvo::StreamPackage {

using MediaBase::ByteWriter;

inline constexpr uint32_t kBoxHeaderSize = 8;
inline constexpr uint32_t kLargeBoxHeaderSize = 16;

/// How one of the five MP4 and QuickTime container types differs from the plain MP4.
struct BoxVariant {
    bool quickTime = false;
    bool large = false;        ///< 64-bit sizes and offsets from the start, not only once they are needed.
    bool boxPerSample = false; ///< Every sample in an "mdat" of its own, so that no size has to be rewritten.

    static BoxVariant of(ContainerType type);
};

/// One box of ISO/IEC 14496-12 while it is being written: whatever goes to the writer during its life is its body.
/// It belongs to the thread that writes.
class CBox {
public:
    CBox(ByteWriter& out, std::string_view type);
    /// A full box.
    CBox(ByteWriter& out, std::string_view type, uint8_t version, uint32_t flags);
    ~CBox();
    CBox(const CBox&) = delete;
    CBox& operator=(const CBox&) = delete;

private:
    ByteWriter& m_out;
    const size_t m_start;
};

/// Headers alone, for boxes whose body does not pass through the writer. `size` includes the header.
void writeBoxHeader(ByteWriter& out, std::string_view type, uint32_t size);
void writeLargeBoxHeader(ByteWriter& out, std::string_view type, uint64_t size);

void writeFileType(ByteWriter& out, BoxVariant variant);

} // namespace Zarvo::StreamPackage
