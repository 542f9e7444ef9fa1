#pragma once

#include "streamparser/elementary/SlicedESParser.h"

namespace Zarvo::StreamParser {

namespace SvacNal {
constexpr int kSlice = 1;
constexpr int kIdrSlice = 2;
constexpr int kEnhancementIdrSlice = 4;
constexpr int kSei = 6;
constexpr int kSps = 7;
constexpr int kPps = 8;
constexpr int kSecurityParameters = 9;

constexpr bool isSlice(int type)
{
    return type >= kSlice && type <= kEnhancementIdrSlice;
}
} // namespace SvacNal

constexpr int svacNalType(uint8_t firstByte)
{
    return firstByte >> 2 & 0x0F;
}

/// The properties of SVAC access units. One thread at a time.
class CSvacESParser final : public CSlicedESParser {
public:
    /// Sets the subtype, the size and the rate. The last two mean nothing for a frame without a sequence header.
    int fill(ByteView data, ParserFrameInfo& frame) override;

    /// I or P.
    FrameSubType frameType(ByteView data) const override;

    EncodeType encodeType() const override { return EncodeType::Svac; }
    bool hasPicture(ByteView data) const override;
    bool startsPicture(ByteView data) const override;

    UnitKind unitKind(uint8_t nalHeader) const override;
    Sequence parseSps(ByteView data) override;
    std::optional<Slice> parseSliceHeader(ByteView data) const override;

private:
    bool m_frameOnly = true;
};

} // namespace Zarvo::StreamParser
