// Searches among the start codes of a video frame. Any thread may call them.
#pragma once

#include "mediabase/NalUnits.h"

namespace Zarvo::StreamParser {

/// The first start code whose code byte `accept` takes.
template <typename Predicate>
std::optional<MediaBase::StartCode> findCode(ByteView data, Predicate accept, size_t from = 0)
{
    auto start = MediaBase::nextStartCode(data, from);
    while (start && !accept(start->code))
        start = MediaBase::nextStartCode(data, start->codePosition());
    return start;
}

/// The NAL unit behind `start` and all that follows it: finding its end would mean reading the whole picture.
inline ByteView openUnit(ByteView data, const MediaBase::StartCode& start)
{
    return data.subspan(start.codePosition());
}

/// The NAL unit behind `start`, up to the next start code.
inline ByteView wholeUnit(ByteView data, const MediaBase::StartCode& start)
{
    return openUnit(data.first(MediaBase::findStartCode(data, start.codePosition())), start);
}

} // namespace Zarvo::StreamParser
