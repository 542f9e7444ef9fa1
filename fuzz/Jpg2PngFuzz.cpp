// A picture given to the JPEG-to-PNG conversion: what decodes must encode, and the PNG must be whole.

#include "sdk/ImageCodecs.h"

#include <cstdlib>
#include <cstring>

using namespace Zarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<Sdk::Image> image = Sdk::decodeJpeg({data, size});
    if (!image)
        return 0;
    const size_t channels = image->grey ? 1 : 3;
    if (image->width <= 0 || image->height <= 0 ||
        image->samples.size() != size_t(image->width) * size_t(image->height) * channels)
        std::abort();
    int length = 0;
    unsigned char* png = Sdk::encodePng(*image, length);
    constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!png || length < int(sizeof kSignature) || std::memcmp(png, kSignature, sizeof kSignature) != 0)
        std::abort();
    std::free(png);
    return 0;
}
