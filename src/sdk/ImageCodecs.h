// JPEG in and PNG out, in memory. Any thread may call these.
#pragma once

#include "mediabase/Bytes.h"

#include <optional>

namespace Zarvo::Sdk {

struct Image {
    int width = 0;
    int height = 0;
    bool grey = false;
    Bytes samples; ///< Rows from the top, without padding: one byte for a grey pixel, else red, green and blue.
};

/// Nothing for what is not a whole, sound JPEG image.
std::optional<Image> decodeJpeg(ByteView jpeg);

/// A buffer of the C heap, whose length goes to `length`; null on failure.
unsigned char* encodePng(const Image& image, int& length);

} // namespace Zarvo::Sdk
