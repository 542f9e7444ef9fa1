/*
 * Reads the fields of an AC-3 header in bit stream order, checks them together, and then works out
 * sample rate, channel count and frame size.
 */
#include "mediabase/Ac3.h"

#include "mediabase/BitReader.h"

namespace Zarvo::MediaBase {

std::optional<Ac3Header> parseAc3Header(ByteView frame)
{
    constexpr uint32_t kSyncWord = 0x0B77;
    constexpr uint32_t kHighestBitStreamId = 8;
    static constexpr uint32_t kRates[4] = {48000, 44100, 32000, 0};
    // Two frame size codes for each bit rate; at 44.1 kHz the second one's frames are a word longer.
    static constexpr uint32_t kKbits[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                            192, 224, 256, 320, 384, 448, 512, 576, 640};
    static constexpr uint32_t kChannelsByMode[8] = {2, 1, 2, 3, 3, 4, 4, 5};

    BitReader in(frame);
    const bool synchronised = in.bits(16) == kSyncWord;
    in.skip(16); // crc1
    const uint32_t rateCode = in.bits(2);
    const uint32_t sizeCode = in.bits(6);
    const uint32_t bitStreamId = in.bits(5);
    in.skip(3); // bsmod
    const uint32_t mode = in.bits(3);
    // Present only with three front channels, that is in modes 3, 5 and 7.
    if ((mode & 1) != 0 && mode != 1)
        in.skip(2); // cmixlev
    if ((mode & 4) != 0)
        in.skip(2); // surmixlev
    if (mode == 2)
        in.skip(2); // dsurmod
    const uint32_t effects = in.bits(1);
    // This must come before the arithmetic below: rate code 3 would divide by 0, and size codes
    // from 38 on lie beyond kKbits.
    if (!in.ok() || !synchronised || kRates[rateCode] == 0 || sizeCode / 2 >= std::size(kKbits) ||
        bitStreamId > kHighestBitStreamId)
        return std::nullopt;

    const uint32_t rate = kRates[rateCode];
    const uint32_t kbits = kKbits[sizeCode / 2];
    constexpr uint32_t kBitsPerWord = 16;
    // 448 kbit/s at 48000 Hz gives 14336 bits, 896 words and so 1792 bytes. At 44100 Hz the
    // division rounds down to 975 words, and an odd size code makes them 976.
    uint32_t words = Ac3Header::kSamples * kbits * 1000 / rate / kBitsPerWord;
    if (rate == 44100)
        words += sizeCode & 1;
    return Ac3Header{rate, kChannelsByMode[mode] + effects, size_t{words} * 2};
}

} // namespace Zarvo::MediaBase
