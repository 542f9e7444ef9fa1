#include "streampackage/AnnexB.h"

#include "mediabase/NalUnits.h"

namespace Zarvo::StreamPackage {

namespace {

constexpr uint8_t kSpsType = 7;
constexpr uint8_t kPpsType = 8;

ByteView firstUnitOfType(ByteView source, uint8_t type)
{
    MediaBase::NalReader units(source);
    while (const auto unit = units.next()) {
        if (MediaBase::h264NalType(unit->front()) == type)
            return unit->size() <= UINT16_MAX ? *unit : ByteView();
    }
    return {};
}

} // namespace

void annexBToLengthPrefixed(ByteView source, MediaBase::ByteWriter& out)
{
    MediaBase::NalReader units(source);
    while (const auto unit = units.next()) {
        out.be32(static_cast<uint32_t>(unit->size()));
        out.bytes(*unit);
    }
}

ByteView extractSps(ByteView source)
{
    return firstUnitOfType(source, kSpsType);
}

ByteView extractPps(ByteView source)
{
    return firstUnitOfType(source, kPpsType);
}

} // namespace Zarvo::StreamPackage
