#pragma once

#include "zvplay/Av.h"
#include "zvplay/Frame.h"

#include <optional>

namespace Zarvo::Play {

/// AV_CODEC_ID_NONE for what we do not play.
AVCodecID codecIdOf(const Format& format);
std::optional<StreamParser::EncodeType> encodeTypeOf(AVCodecID id);

/// One of libavcodec's decoders, opened anew whenever the format changes. One thread at a time.
class Codec {
public:
    /// With 0 the library chooses the number.
    explicit Codec(int threads) : m_threads(threads) {}

    /// What the payload completes: nothing if it is damaged. An empty one ends the stream and gives what was held back.
    std::vector<AvPtr<AVFrame>> decode(const Format& format, ByteView payload);
    /// Ends the stream, and makes ready for another.
    std::vector<AvPtr<AVFrame>> drain();

private:
    void open(const Format& format);

    int m_threads;
    Format m_format;
    AvPtr<AVCodecContext> m_context;
};

} // namespace Zarvo::Play
