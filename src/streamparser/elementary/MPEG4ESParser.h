#pragma once

#include "streamparser/elementary/ESParser.h"

#include <optional>

namespace Zarvo::StreamParser {

/// The properties of MPEG-4 Visual frames. It keeps no state.
class CMPEG4ESParser final : public CESParser {
public:
    /// Sets the size and the rate from a rectangular layer header; not the subtype.
    int fill(ByteView data, ParserFrameInfo& frame) override;

    FrameSubType frameType(ByteView data) const override;
    EncodeType encodeType() const override { return EncodeType::Mpeg4; }
    bool hasPicture(ByteView data) const override;
    bool startsPicture(ByteView data) const override;
};

struct VolPatternRate {
    int32_t frameRate = 0;
    bool isFinal = false; ///< The user data that follows does not override it.
};

/// The rate that four known encoders put at fixed places in their layer headers; `layer` is what follows 00 00 01 20.
std::optional<VolPatternRate> matchVolPattern(ByteView layer);

/// The rate that a device means by this byte of its user data.
int32_t userDataRate(uint8_t stated);

/// Sets the hour, minute and second from what follows 00 00 01 B3, and the time stamp from the frame's date.
void readGroupOfVopTime(ByteView group, ParserFrameInfo& frame);

} // namespace Zarvo::StreamParser
