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
    // Every byte of every frame passes here, so the words are summed in lanes that the compiler turns into vectors.
    static_assert(std::endian::native == std::endian::little);
    constexpr size_t kLanes = 4;
    uint32_t sums[kLanes] = {};
    const auto add = [&sums](const uint8_t* bytes, size_t size) {
        uint32_t words[kLanes] = {};
        std::memcpy(words, bytes, size);
        for (size_t lane = 0; lane < kLanes; ++lane)
            sums[lane] += words[lane];
    };

    for (; data.size() >= sizeof sums; data = data.subspan(sizeof sums))
        add(data.data(), sizeof sums);
    if (!data.empty())
        add(data.data(), data.size());
    return std::accumulate(std::begin(sums), std::end(sums), 0u);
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
