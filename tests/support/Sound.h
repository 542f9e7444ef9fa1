#pragma once

#include "support/Files.h"

/// A speaker and a microphone made of files, and a meter for tones.
namespace Zarvo::Test {

struct Tone {
    double frequency = 0; ///< In Hz; 0 for silence.
    double amplitude = 0; ///< The peak, of 32768. That of `toneFixture` is 4096.
    double seconds = 0;   ///< For how long that frequency is there, gaps not counted.
};

/// The prevailing tone in the first channel of 16-bit little-endian PCM.
Tone measureTone(ByteView pcm, int sampleRate, int channels = 1);

/// The seconds at which sound of one channel becomes loud, and at which it last is.
std::pair<double, double> loudSpanOf(const std::vector<int16_t>& samples, int sampleRate = 8000);

/// Writes GStreamer's decode of the pictures and the sound of `path` into a Matroska file, at the times at which it
/// would play them. False where it cannot decode them.
bool playInMatroska(const std::string& path, const std::string& into);

/// Where a tone sets in, from the first picture, for how long it is loud, and what it is, in seconds, as a player
/// decodes the sound of a file.
struct Heard {
    double start = 0;
    double length = 0;
    Tone tone;
};

Heard heardByFfmpeg(const std::string& path);
/// Nothing where it has no sound. It decodes in `dir`.
Heard heardByGStreamer(const TempDir& dir, const std::string& path);

/// While it lives, SDL's disk driver stands in for the sound card of this process and its children. Make it before
/// starting threads, since it changes the environment.
class SoundCard {
public:
    enum class Microphone { Present, Missing };

    /// The microphone gives these bytes, taken to be in whatever format it is opened with, and then silence. A missing
    /// one cannot be opened.
    explicit SoundCard(ByteView microphone = {}, Microphone present = Microphone::Present);
    ~SoundCard();

    /// What the player library has sounded since it last opened the speaker.
    Tone heard() const;

private:
    TempDir m_folder;
};

} // namespace Zarvo::Test
