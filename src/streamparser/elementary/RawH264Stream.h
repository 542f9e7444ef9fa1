#pragma once

#include "streamparser/elementary/H264ESParser.h"
#include "streamparser/elementary/RawSlicedStream.h"

namespace Zarvo::StreamParser {

/// Parses a bare H.264 stream. One thread at a time.
class CRawH264Stream final : public CRawSlicedStream {
public:
    CRawH264Stream() : CRawSlicedStream(std::make_unique<CH264ESParser>()) {}

    StreamType getStreamType() const override { return StreamType::RawH264; }
};

} // namespace Zarvo::StreamParser
