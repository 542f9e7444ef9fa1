#include "streamconvertor/audio/Pcm.h"

namespace Zarvo::StreamConvertor {

bool mixChannels(Pcm& samples, int fromChannels, int toChannels)
{
    const size_t count = samples.size();
    if (fromChannels == 1 && toChannels == 2) {
        samples.resize(2 * count);
        for (size_t i = count; i-- > 0;)
            samples[2 * i] = samples[2 * i + 1] = samples[i];
        return true;
    }
    if (fromChannels == 2 && toChannels == 1) {
        for (size_t i = 0; i < count / 2; ++i)
            samples[i] = saturate(samples[2 * i] + samples[2 * i + 1]);
        samples.resize(count / 2);
        return true;
    }
    return fromChannels == toChannels;
}

} // namespace Zarvo::StreamConvertor
