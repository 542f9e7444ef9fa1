// The two headers that frame binary packets on a TCP connection: '$', a channel byte and a big-endian length.
#pragma once

#include "mediabase/ByteReader.h"
#include "mediabase/ByteWriter.h"

#include <optional>

namespace Zarvo::StreamSvr {

inline constexpr uint8_t kInterleaveMarker = '$';

/// Whether the bytes start with a header rather than with a bare packet or a text.
inline bool beginsWithInterleaveHeader(ByteView bytes)
{
    return !bytes.empty() && bytes.front() == kInterleaveMarker;
}

template <typename Length>
struct InterleaveHeader {
    static constexpr size_t kSize = 2 + sizeof(Length);

    uint8_t marker = kInterleaveMarker;
    uint8_t channel = 0;
    Length length = 0; ///< Of the payload behind the header.

    /// Empty when there are fewer than kSize bytes. The fields are not checked.
    static std::optional<InterleaveHeader> read(ByteView bytes)
    {
        MediaBase::ByteReader in(bytes);
        InterleaveHeader header;
        header.marker = in.u8();
        header.channel = in.u8();
        header.length = static_cast<Length>(sizeof(Length) == 2 ? in.be16() : in.be32());
        return in.ok() ? std::optional(header) : std::nullopt;
    }

    bool introduces(int channelId) const
    {
        return marker == kInterleaveMarker && channel == static_cast<uint8_t>(channelId);
    }

    void write(MediaBase::ByteWriter& out) const
    {
        out.u8(marker);
        out.u8(channel);
        if constexpr (sizeof(Length) == 2)
            out.be16(length);
        else
            out.be32(length);
    }
};

/// RFC 2326, section 10.12.
using RtspInterleaveHeader = InterleaveHeader<uint16_t>;
/// The kit's own, long enough for a whole ZVAV frame.
using ZVInterleaveHeader = InterleaveHeader<uint32_t>;

} // namespace Zarvo::StreamSvr
