// A word is four consecutive bytes of a stream, the first one most significant.
#pragma once

#include "mediabase/Bytes.h"
#include "mediabase/NalUnits.h"

#include <cstdint>
#include <optional>

namespace Zarvo::StreamParser {

constexpr size_t kWordSize = 4;

/// The word that four characters spell.
constexpr uint32_t fourCc(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint8_t(text[3]);
}

/// For ids that are compared without regard to case.
constexpr uint32_t toUpperAscii(uint32_t word)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const auto letter = uint8_t(word >> shift);
        if (letter >= 'a' && letter <= 'z')
            word -= uint32_t{'a' - 'A'} << shift;
    }
    return word;
}

using MediaBase::isStartCodeWord;
using MediaBase::startCodeWord;

/// 01 00 00 00, with which the headers of two formats begin.
constexpr uint32_t kLittleEndianOne = 0x01000000;

struct FoundWord {
    size_t pos = 0;
    uint32_t word = 0;
};

/// The first word that starts at or after `from` and that `accept` takes. It is asked about each word once, in order.
template <typename Predicate>
std::optional<FoundWord> findWord(ByteView bytes, size_t from, Predicate accept)
{
    uint32_t word = 0;
    for (size_t last = from; last < bytes.size(); ++last) {
        word = word << 8 | bytes[last];
        if (last >= from + 3 && accept(word))
            return FoundWord{last - 3, word};
    }
    return std::nullopt;
}

} // namespace Zarvo::StreamParser
