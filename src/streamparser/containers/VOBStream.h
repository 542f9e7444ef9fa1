#pragma once

#include "streamparser/containers/PSStream.h"

namespace Zarvo::StreamParser {

/// Parses a DVD video object: a program stream in packs of 2048 bytes, read as any program stream is, as are packs of
/// other sizes that muxers write there. One thread at a time.
class CVOBStream final : public CPSStream {
public:
    CVOBStream();

    StreamType getStreamType() const override { return StreamType::Vob; }
};

} // namespace Zarvo::StreamParser
