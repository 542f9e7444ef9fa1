#pragma once

#include "streamparser/elementary/AnnexBStream.h"
#include "streamparser/elementary/H265ESParser.h"

namespace Zarvo::StreamParser {

/// Parses a bare H.265 stream. An SEI or a delimiter stays with the picture before it. One thread at a time.
class CRawH265Stream final : public CAnnexBStream {
public:
    StreamType getStreamType() const override { return StreamType::RawH265; }

private:
    size_t lookahead() const override { return 2; }
    void onUnitBoundary(ByteView previous, const MediaBase::StartCode& start) override;

    CH265ESParser m_codec;
    bool m_pictureSeen = false;
};

} // namespace Zarvo::StreamParser
