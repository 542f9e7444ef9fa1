#include "mediabase/Checksums.h"

#include <zlib.h>

#include <bit>
#include <cstring>
#include <functional>
#include <numeric>

namespace Zarvo::MediaBase {

uint8_t sum8(ByteView data)
{
    return static_cast<uint8_t>(std::accumulate(data.begin(), data.end(), 0u));
}

uint32_t wordSum(ByteView data)
{
    // Every byte of every frame passes here, so the words are summed a vector at a time, in several vectors side by
    // side so that no addition waits for the one before.
    static_assert(std::endian::native == std::endian::little);
    using Words = uint32_t __attribute__((vector_size(16)));
    const auto words = [&data](size_t vector) {
        Words read;
        std::memcpy(&read, &data[vector * sizeof read], sizeof read);
        return read;
    };
    Words first = {}, second = {}, third = {}, fourth = {};
    for (; data.size() >= 4 * sizeof(Words); data = data.subspan(4 * sizeof(Words))) {
        first += words(0);
        second += words(1);
        third += words(2);
        fourth += words(3);
    }
    const Words lanes = first + second + third + fourth;
    uint32_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    // The rest word by word, the last one filled up with zeros.
    for (; !data.empty(); data = data.subspan(std::min(data.size(), sizeof sum))) {
        uint32_t word = 0;
        std::memcpy(&word, data.data(), std::min(data.size(), sizeof word));
        sum += word;
    }
    return sum;
}

uint8_t xorBytes(ByteView data)
{
    return data.size() < 2 ? 0 : std::accumulate(data.begin(), data.end(), uint8_t{0}, std::bit_xor<uint8_t>());
}

uint32_t crc32(ByteView data)
{
    return static_cast<uint32_t>(crc32_z(0, data.data(), data.size()));
}

uint32_t mpegCrc32(ByteView data)
{
    constexpr uint32_t kPolynomial = 0x04C11DB7;
    uint32_t crc = 0xFFFFFFFF;
    for (const uint32_t byte : data) {
        crc ^= byte << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc << 1 ^ (crc >> 31 ? kPolynomial : 0);
    }
    return crc;
}

} // namespace Zarvo::MediaBase
