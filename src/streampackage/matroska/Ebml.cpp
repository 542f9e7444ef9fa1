#include "streampackage/matroska/Ebml.h"

#include <bit>

namespace Zarvo::StreamPackage {

namespace {

void writeBigEndian(ByteWriter& out, uint64_t value, size_t length)
{
    while (length-- > 0)
        out.u8(static_cast<uint8_t>(value >> 8 * length));
}

void writeSize(ByteWriter& out, uint64_t size, size_t length)
{
    writeBigEndian(out, uint64_t{1} << 7 * length | size, length);
}

size_t bytesFor(uint64_t value)
{
    return (static_cast<size_t>(std::bit_width(value)) + 7) / 8;
}

} // namespace

CEbmlMaster::CEbmlMaster(ByteWriter& out, EbmlId id, size_t sizeLength) : m_out(out), m_sizeLength(sizeLength)
{
    writeEbmlHeader(out, id, 0, sizeLength);
    m_dataStart = out.position();
}

CEbmlMaster::~CEbmlMaster()
{
    ByteWriter field = m_out.at(m_dataStart - m_sizeLength);
    writeSize(field, m_out.position() - m_dataStart, m_sizeLength);
}

void writeEbmlHeader(ByteWriter& out, EbmlId id, uint64_t size, size_t sizeLength)
{
    // A size of all ones would mean "unknown".
    while (sizeLength < kEbmlWideSizeLength && (size + 1) >> 7 * sizeLength != 0)
        ++sizeLength;
    writeBigEndian(out, id, bytesFor(id));
    writeSize(out, size, sizeLength);
}

void writeEbmlUnsigned(ByteWriter& out, EbmlId id, uint64_t value, size_t length)
{
    length = std::max(length, bytesFor(value));
    writeEbmlHeader(out, id, length);
    writeBigEndian(out, value, length);
}

void writeEbmlBinary(ByteWriter& out, EbmlId id, ByteView value)
{
    writeEbmlHeader(out, id, value.size());
    out.bytes(value);
}

void fillWithEbmlVoid(ByteWriter& out, size_t end)
{
    constexpr EbmlId kVoid = 0xEC;
    const size_t size = end - out.position() - kEbmlEmptyVoidSize;
    writeEbmlHeader(out, kVoid, size, kEbmlWideSizeLength);
    out.fill(size);
}

} // namespace Zarvo::StreamPackage
