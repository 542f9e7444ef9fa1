// The elements of RFC 8794, of which a Matroska file is made. Any thread may call these.
#pragma once

#include "mediabase/ByteWriter.h"

namespace Zarvo::StreamPackage {

using MediaBase::ByteWriter;

/// With the bits that mark its length, as it is written.
using EbmlId = uint32_t;

/// A size in eight bytes can be rewritten whatever it grows to.
inline constexpr size_t kEbmlWideSizeLength = 8;

/// One element while it is being written: whatever goes to the writer during its life is its data.
class CEbmlMaster {
public:
    /// `sizeLength` bytes must be enough for the size.
    CEbmlMaster(ByteWriter& out, EbmlId id, size_t sizeLength);
    ~CEbmlMaster();
    CEbmlMaster(const CEbmlMaster&) = delete;
    CEbmlMaster& operator=(const CEbmlMaster&) = delete;

private:
    ByteWriter& m_out;
    const size_t m_sizeLength;
    size_t m_dataStart = 0;
};

/// The size takes `sizeLength` bytes, or more if it needs them.
void writeEbmlHeader(ByteWriter& out, EbmlId id, uint64_t size, size_t sizeLength = 1);

/// The value takes `length` bytes, or more if it needs them.
void writeEbmlUnsigned(ByteWriter& out, EbmlId id, uint64_t value, size_t length = 1);

void writeEbmlBinary(ByteWriter& out, EbmlId id, ByteView value);

/// A Void element up to the writer's position `end`, which leaves kEbmlEmptyVoidSize bytes at least.
void fillWithEbmlVoid(ByteWriter& out, size_t end);
inline constexpr size_t kEbmlEmptyVoidSize = 1 + kEbmlWideSizeLength;

} // namespace Zarvo::StreamPackage
