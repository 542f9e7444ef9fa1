#include "support/Sound.h"

#include "mediabase/ByteReader.h"
#include "zvplay/sound/Samples.h"

#include <cmath>
#include <cstdlib>

namespace Zarvo::Test {

namespace {

struct Wave {
    double length = 0; ///< In samples.
    double peak = 0;
};

/// From one rising zero crossing to the next, where that is louder than a codec's noise and short enough to be heard.
std::vector<Wave> wavesOf(ByteView pcm, int sampleRate, int channels)
{
    constexpr double kNoise = 200;
    // Silence has no crossings, so it joins the wave after it, and would pass for a long and very low tone.
    constexpr double kLowestFrequency = 20;

    std::vector<Wave> waves;
    MediaBase::ByteReader in(pcm);
    double previous = 0;
    double start = 0;
    double peak = 0;
    for (int index = 0; in.remaining() >= sizeof(int16_t) * channels; ++index) {
        const double sample = static_cast<int16_t>(in.le16());
        in.skip(sizeof(int16_t) * (channels - 1));
        if (previous < 0 && sample >= 0) {
            const double crossing = index - sample / (sample - previous);
            if (peak > kNoise && crossing - start < sampleRate / kLowestFrequency)
                waves.push_back({crossing - start, peak});
            start = crossing;
            peak = 0;
        }
        peak = std::max(peak, sample);
        previous = sample;
    }
    return waves;
}

double median(std::vector<Wave> waves, double Wave::*field)
{
    std::ranges::sort(waves, {}, field);
    return waves[waves.size() / 2].*field;
}

} // namespace

Tone measureTone(ByteView pcm, int sampleRate, int channels)
{
    const std::vector<Wave> waves = wavesOf(pcm, sampleRate, channels);
    if (waves.empty())
        return {};
    const double length = median(waves, &Wave::length);
    const auto alike =
        std::ranges::count_if(waves, [&](const Wave& wave) { return std::abs(wave.length / length - 1) < 0.05; });
    return {sampleRate / length, median(waves, &Wave::peak), static_cast<double>(alike) * length / sampleRate};
}

SoundCard::SoundCard(ByteView microphone, Microphone present)
{
    // With a display and no session bus, SDL has libdbus try to launch one, and that leaks.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", m_folder.write("speaker", {}).c_str(), 1);
    const std::string input =
        present == Microphone::Present ? m_folder.write("microphone", microphone) : m_folder.file("no microphone");
    setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
}

SoundCard::~SoundCard()
{
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIOFILEIN"})
        unsetenv(name);
}

Tone SoundCard::heard() const
{
    return measureTone(readFile(m_folder.file("speaker")), Play::kSpeakerRate, Play::kSpeakerChannels);
}

} // namespace Zarvo::Test

#ifdef __SANITIZE_ADDRESS__
// SDL connects to D-Bus as its audio starts on a real driver, and libdbus keeps a buffer of that connection that it
// never frees.
extern "C" [[gnu::visibility("default")]] const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
#endif
