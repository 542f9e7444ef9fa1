#include "support/Sound.h"

#include "mediabase/ByteReader.h"
#include "support/Media.h"
#include "support/Process.h"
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

std::pair<double, double> loudSpanOf(const std::vector<int16_t>& samples, int sampleRate)
{
    const auto loud = [](int sample) { return std::abs(sample) > 2000; };
    return {double(std::ranges::find_if(samples, loud) - samples.begin()) / sampleRate,
            double(samples.rend() - std::find_if(samples.rbegin(), samples.rend(), loud)) / sampleRate};
}

bool playInMatroska(const std::string& path, const std::string& into)
{
    return run("timeout 120 gst-launch-1.0 -q filesrc location=" + path +
               " ! decodebin name=d d. ! queue ! videoconvert ! video/x-raw,format=I420 ! m. d. ! queue ! audioconvert "
               "! audio/x-raw,format=S16LE ! m. matroskamux name=m ! filesink location=" +
               into)
               .exitCode == 0;
}

Heard heardByFfmpeg(const std::string& path)
{
    const auto firstOf = [&](const std::string& stream) {
        const auto times =
            probedNumbers(path, "-select_streams " + stream + " -show_entries frame=best_effort_timestamp_time");
        return times.empty() ? 0 : std::ranges::min(times);
    };
    // None where it finds no sound.
    const std::string sound = run(kFfmpeg + "-i " + path + " -map 0:a:0 -ac 1 -ar 8000 -f s16le -").out;
    std::vector<int16_t> samples(sound.size() / 2);
    std::ranges::copy(sound, reinterpret_cast<char*>(samples.data()));
    const auto [loudFrom, loudTo] = loudSpanOf(samples);
    return {firstOf("a:0") - firstOf("v:0") + loudFrom, loudTo - loudFrom, measureTone(asBytes(sound), 8000)};
}

Heard heardByGStreamer(const TempDir& dir, const std::string& path)
{
    // Its decode into one file waits for ever for sound that is not there.
    const std::string played = dir.file("played.mkv");
    const bool hasSound =
        !run("ffprobe -v error -of csv=p=0 -select_streams a -show_entries stream=codec_name " + path).out.empty();
    return hasSound && playInMatroska(path, played) ? heardByFfmpeg(played) : Heard();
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
