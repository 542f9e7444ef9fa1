#pragma once

#include "zvplay/Av.h"

#include <tuple>

namespace Zarvo::Play {

struct Size {
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const Size&) const = default;
};

inline Size sizeOf(const AVFrame& picture)
{
    return {picture.width, picture.height};
}

/// Converts pictures to another size and pixel format, at full range. One thread at a time.
class Scaler {
public:
    /// Null on failure. The result is valid until the next call. `method` is one of libswscale's.
    AVFrame* scale(const AVFrame& picture, Size size, AVPixelFormat format, int method);

private:
    bool prepare(const AVFrame& picture, Size size, AVPixelFormat format, int method);

    std::tuple<Size, int, AVColorSpace, AVColorRange, Size, AVPixelFormat, int> m_preparedFor{};
    AvPtr<SwsContext> m_context;
    AvPtr<AVFrame> m_result;
};

} // namespace Zarvo::Play
