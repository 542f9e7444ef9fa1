#pragma once

#include "streamparser/elementary/ESParser.h"

namespace Zarvo::StreamParser {

/// The properties of the H.263 variant that FLV files carry. One thread at a time.
class CFLV1ESParser final : public CESParser {
public:
    /// Sets the size, the picture type as the subtype, and the default rate. Always -1: nothing in it is checked.
    int fill(ByteView data, ParserFrameInfo& frame) override;

    /// That of the last fill.
    FrameSubType frameType(ByteView /*data*/) const override { return m_pictureType; }

    EncodeType encodeType() const override { return EncodeType::SorensonH263; }
    bool hasPicture(ByteView data) const override;
    bool startsPicture(ByteView /*data*/) const override { return true; }

private:
    FrameSubType m_pictureType{};
};

} // namespace Zarvo::StreamParser
