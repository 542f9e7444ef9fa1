#pragma once

#include "streamparser/containers/PSStream.h"

namespace Zarvo::StreamParser {

/// Parses a DVD video object: a program stream in packs of 2048 bytes, read as any program stream is. Packs of other
/// sizes are skipped. One thread at a time.
class CVOBStream final : public CPSStream {
public:
    CVOBStream();

    StreamType getStreamType() const override { return StreamType::Vob; }

private:
    void parsePack(ByteView pack) override;
};

} // namespace Zarvo::StreamParser
