#include "mediabase/G726.h"

namespace Zarvo::MediaBase {

namespace {

/// Bit `index` of the stream, counted in the order of `packing`.
bool bitAt(ByteView bytes, size_t index, G726Packing packing)
{
    const unsigned shift = packing == G726Packing::LowBitsFirst ? index % 8 : 7 - index % 8;
    return (bytes[index / 8] >> shift & 1) != 0;
}

void setBit(Bytes& bytes, size_t index, G726Packing packing)
{
    const unsigned shift = packing == G726Packing::LowBitsFirst ? index % 8 : 7 - index % 8;
    bytes[index / 8] = static_cast<uint8_t>(bytes[index / 8] | 1u << shift);
}

} // namespace

Bytes repackG726(ByteView words, int bits, G726Packing from)
{
    const G726Packing to = from == G726Packing::LowBitsFirst ? G726Packing::HighBitsFirst : G726Packing::LowBitsFirst;
    if (bits < 2 || bits > 5)
        return {words.begin(), words.end()};
    const auto width = static_cast<size_t>(bits);
    const size_t whole = words.size() * 8 / width * width;
    Bytes packed(words.size(), 0);
    // Low bits first, a code word's least significant bit comes first; high bits first, its most significant one.
    for (size_t word = 0; word < whole; word += width) {
        for (size_t bit = 0; bit < width; ++bit) {
            const size_t source = from == G726Packing::LowBitsFirst ? word + bit : word + width - 1 - bit;
            const size_t target = to == G726Packing::LowBitsFirst ? word + bit : word + width - 1 - bit;
            if (bitAt(words, source, from))
                setBit(packed, target, to);
        }
    }
    for (size_t bit = whole; bit < words.size() * 8; ++bit) {
        if (bitAt(words, bit, from))
            setBit(packed, bit, from);
    }
    return packed;
}

} // namespace Zarvo::MediaBase
