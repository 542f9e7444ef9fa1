#pragma once

#include "streamparser/elementary/RawSlicedStream.h"
#include "streamparser/elementary/SvacESParser.h"

namespace Zarvo::StreamParser {

/// Parses a bare SVAC stream. One thread at a time.
class CRawSvacStream final : public CRawSlicedStream {
public:
    CRawSvacStream() : CRawSlicedStream(std::make_unique<CSvacESParser>()) {}

    StreamType getStreamType() const override { return StreamType::RawSvac; }
};

} // namespace Zarvo::StreamParser
