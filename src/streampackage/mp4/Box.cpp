/*
 * Writes boxes, whose size stands ahead of a body not yet known. CBox puts down a size of 0 and
 * fills in the true one when it is destroyed, so nested boxes must end from the inside out, as
 * scopes do.
 */
#include "streampackage/mp4/Box.h"

namespace Zarvo::StreamPackage {

BoxVariant BoxVariant::of(ContainerType type)
{
    return {.quickTime = type == ContainerType::Mov || type == ContainerType::Mov64,
            .large = type == ContainerType::Mp464 || type == ContainerType::Mov64,
            .boxPerSample = type == ContainerType::Mp4NoSeek};
}

CBox::CBox(ByteWriter& out, std::string_view type) : m_out(out), m_start(out.position())
{
    writeBoxHeader(out, type, 0);
}

CBox::CBox(ByteWriter& out, std::string_view type, uint8_t version, uint32_t flags) : CBox(out, type)
{
    out.u8(version);
    out.be24(flags);
}

CBox::~CBox()
{
    // The size counts the header and whatever boxes were written inside, and has to fit 32 bits.
    m_out.at(m_start).be32(static_cast<uint32_t>(m_out.position() - m_start));
}

void writeBoxHeader(ByteWriter& out, std::string_view type, uint32_t size)
{
    out.be32(size);
    out.text(type);
}

void writeLargeBoxHeader(ByteWriter& out, std::string_view type, uint64_t size)
{
    // A 32-bit size of 1 announces the 64-bit one behind the type.
    constexpr uint32_t kSizeFollows = 1;
    writeBoxHeader(out, type, kSizeFollows);
    out.be64(size);
}

void writeFileType(ByteWriter& out, BoxVariant variant)
{
    constexpr uint32_t kMinorVersion = 512;
    const CBox ftyp(out, "ftyp");
    out.text(variant.quickTime ? "qt  " : "isom");
    out.be32(kMinorVersion);
    out.text(variant.quickTime ? "qt  " : "isomiso2avc1mp41");
}

} // namespace Zarvo::StreamPackage
