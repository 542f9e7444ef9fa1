#pragma once

#include "streamparser/ParserFrameInfo.h"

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

    /// For a payload that was picked out of its frame: points `record` at one copy of the two, the frame first.
    void storeFrame(ByteView frame, ByteView payload, ParserFrameInfo& record)
    {
        Bytes both;
        both.reserve(frame.size() + payload.size());
        append(both, frame);
        append(both, payload);
        const ByteView copy = adopt(std::move(both));
        record.setFrame(copy.first(frame.size()));
        record.setPayload(copy.subspan(frame.size()));
    }

    void clear() { m_copies.clear(); }

private:
    std::vector<Bytes> m_copies;
};

} // namespace Zarvo::StreamParser
