#pragma once

#include "zvplay/Av.h"

#include <optional>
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
    /// One call of libswscale and the picture that it makes.
    struct Step {
        AvPtr<SwsContext> context;
        AvPtr<AVFrame> result;

        bool prepare(Size from, AVPixelFormat source, Size to, AVPixelFormat format, int method);
        AVFrame* run(const AVFrame& picture) const;
    };

    bool prepare(const AVFrame& picture, Size size, AVPixelFormat format, int method);

    std::tuple<Size, int, AVColorSpace, AVColorRange, Size, AVPixelFormat, int> m_preparedFor{};
    /// Set when the picture first shrinks in its own format, which reads the large picture faster.
    std::optional<Step> m_shrink;
    Step m_convert;
    bool m_prepared = false;
};

} // namespace Zarvo::Play
