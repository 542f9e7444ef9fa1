/*
 * Holds pictures as packed RGB, three bytes to a pixel, either filled with one colour or decoded
 * by ffmpeg through a PPM, and compares them sample by sample.
 */
#include "support/Picture.h"

#include "support/Media.h"
#include "support/Process.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace Zarvo::Test {

Picture Picture::filled(int width, int height, uint8_t red, uint8_t green, uint8_t blue)
{
    Picture picture{width, height};
    for (int pixel = 0; pixel < width * height; ++pixel)
        picture.rgb.insert(picture.rgb.end(), {red, green, blue});
    return picture;
}

Picture pictureOf(const std::string& path, int index, const std::string& filters)
{
    const std::string ppm = outputOf(kFfmpeg + "-i " + path + " -vf 'select=eq(n\\," + std::to_string(index) + ")," +
                                     filters + "' -sws_flags bilinear -frames:v 1 -c:v ppm -f image2pipe -");
    Picture picture;
    std::string magic;
    // When ffmpeg selects no picture and still succeeds, its output is empty and this parse fails.
    if (!(std::istringstream(ppm) >> magic >> picture.width >> picture.height))
        throw std::runtime_error(path + " has no picture " + std::to_string(index));
    // The samples end the PPM, so its last bytes, 230,400 for 320x240, are the picture however
    // long the header is.
    picture.rgb = copyOf(asBytes(ppm).last(size_t{3} * picture.width * picture.height));
    return picture;
}

double difference(const Picture& a, const Picture& b)
{
    // Empty pictures count as different too, which keeps the division below from dividing by zero.
    if (a.width != b.width || a.height != b.height || a.rgb.empty())
        return UINT8_MAX;
    double sum = 0;
    for (size_t index = 0; index < a.rgb.size(); ++index)
        sum += std::abs(a.rgb[index] - b.rgb[index]);
    return sum / static_cast<double>(a.rgb.size());
}

} // namespace Zarvo::Test
