#pragma once

#include "mediabase/Bytes.h"

#include <string>

/// Pictures, decoded by ffmpeg and compared by their pixels. What fails here throws, which fails the test.
namespace Zarvo::Test {

struct Picture {
    int width = 0;
    int height = 0;
    Bytes rgb;

    static Picture filled(int width, int height, uint8_t red, uint8_t green, uint8_t blue);
};

/// Picture number `index` of a video or an image file, after ffmpeg's `filters` such as "scale=640:480".
Picture pictureOf(const std::string& path, int index = 0, const std::string& filters = "null");

/// The mean difference of the samples, from 0 to 255; 255 for different sizes.
double difference(const Picture& a, const Picture& b);

/// Two renderings of a picture of `videoFixture` differ by less than this, and two of its pictures by more.
inline constexpr double kSamePicture = 2.5;

} // namespace Zarvo::Test
