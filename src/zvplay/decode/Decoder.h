#pragma once

#include "streamparser/core/StreamAnalyzer.h"
#include "zvplay/decode/Codec.h"
#include "zvplay/sound/Samples.h"

#include <tuple>

namespace Zarvo::Play {

inline bool isDecodable(const Format& format)
{
    return codecIdOf(format) != AV_CODEC_ID_NONE;
}

/// Turns the frames of one unbroken stream into pictures and sound. One thread at a time.
class Decoder {
public:
    enum class Threads { AsUseful = 0, One = 1 };

    explicit Decoder(Threads threads) : m_video(int(threads)) {}

    /// Until there is one, encrypted frames are passed over.
    void setKey(const Bytes& key);

    /// Starts at the first key picture, and shows nothing before the first picture that decoded whole.
    std::vector<AvPtr<AVFrame>> decodePictures(const Frame& frame);
    /// The pictures held back for reordering, at the end of the stream. Decoding starts anew after it.
    std::vector<AvPtr<AVFrame>> drainPictures();

    Samples decodeSound(const Frame& frame);

private:
    /// Empty when it cannot be had. Valid until the next call.
    ByteView clearPayload(const Frame& frame);
    /// Drops what the codec pieced together from damage until it has made one sound picture.
    std::vector<AvPtr<AVFrame>> afterFirstSound(std::vector<AvPtr<AVFrame>> pictures);
    void resample(const uint8_t** planes, int count, AVSampleFormat format, int rate, int channels, Samples& out);

    Bytes m_key;
    std::unique_ptr<StreamParser::CStreamAnalyzer> m_decrypter;

    Codec m_video;
    bool m_sawKeyPicture = false;
    bool m_sawSoundPicture = false;

    Codec m_audio{1};
    AvPtr<SwrContext> m_resampler;
    std::tuple<AVSampleFormat, int, int> m_resamplerInput{};
};

} // namespace Zarvo::Play
