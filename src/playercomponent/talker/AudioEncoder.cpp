#include "playercomponent/talker/AudioEncoder.h"

#include "mediabase/ByteReader.h"
#include "mediabase/G711.h"
#include "playercomponent/log/Log.h"

#include <cstdlib>

namespace Zarvo::QMCommon {

namespace {

constexpr const char* kTag = "Talker";

class CRawPcmEncoder : public CAudioEncoder {
    size_t encodeInto(ByteView pcm, MutableByteView out) const override
    {
        std::ranges::copy(pcm, out.begin());
        return pcm.size();
    }
};

/// A sample and its negative differ in the sign bit alone.
template <uint8_t (*Compress)(int16_t)>
class TG711Encoder : public CAudioEncoder {
    size_t encodeInto(ByteView pcm, MutableByteView out) const override
    {
        constexpr uint8_t kPositiveBit = 0x80;
        MediaBase::ByteReader samples(pcm);
        const size_t count = pcm.size() / sizeof(int16_t);
        for (uint8_t& code : out.first(count)) {
            const int sample = static_cast<int16_t>(samples.le16());
            code = Compress(static_cast<int16_t>(std::min(std::abs(sample), INT16_MAX)));
            if (sample < 0)
                code &= ~kPositiveBit;
        }
        return count;
    }
};

using CG711AAudioEncoder = TG711Encoder<MediaBase::linearToAlaw>;
using CG711UAudioEncoder = TG711Encoder<MediaBase::linearToUlaw>;

std::unique_ptr<CAudioEncoder> encoderFor(TalkEncodeType type)
{
    switch (type) {
    case TalkEncodeType::Pcm8:
    case TalkEncodeType::Pcm16:
        KIT_LOG(Debug, kTag, "getAudioEncoder ->CRawPcmEncoder\r\n");
        return std::make_unique<CRawPcmEncoder>();
    case TalkEncodeType::G711A:
        return std::make_unique<CG711AAudioEncoder>();
    case TalkEncodeType::G711U:
        return std::make_unique<CG711UAudioEncoder>();
    }
    return nullptr;
}

} // namespace

std::optional<size_t> CAudioEncoder::encode(ByteView pcm, size_t offset)
{
    if (offset + pcm.size() > m_buffer.size())
        return std::nullopt;
    return encodeInto(pcm, buffer().subspan(offset));
}

std::unique_ptr<CAudioEncoder> CAudioEncoderManager::getAudioEncoder(TalkEncodeType type)
{
    std::unique_ptr<CAudioEncoder> encoder = encoderFor(type);
    if (encoder)
        KIT_LOG(Debug, kTag, "getAudioEncoder ->OK\r\n");
    return encoder;
}

} // namespace Zarvo::QMCommon
