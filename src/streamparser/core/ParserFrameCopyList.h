#pragma once

#include "mediabase/Bytes.h"

#include <vector>

namespace Zarvo::StreamParser {

/// Owns the frames that a parser assembles, so that their records stay valid until it clears the list at the start of
/// its next parse. One thread at a time.
class ParserFrameCopyList {
public:
    ByteView store(ByteView bytes) { return adopt(copyOf(bytes)); }

    /// Takes a finished buffer without copying it.
    ByteView adopt(Bytes&& bytes)
    {
        return bytes.empty() ? ByteView() : ByteView(m_copies.emplace_back(std::move(bytes)));
    }

    void clear() { m_copies.clear(); }

private:
    std::vector<Bytes> m_copies;
};

} // namespace Zarvo::StreamParser
