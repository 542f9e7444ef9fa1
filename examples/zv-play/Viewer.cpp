/*
 * Plays one stream or file in a window and lets keys control it. Kit threads report through the
 * listener operations, which turn codes into an end of `m_outcome`; the main thread stays in
 * `run`, where `tick` advances the position and serves the keys until that end. Flags that both
 * sides touch are atomic, while the pause state and the position belong to the main thread. A
 * recording can start from either side, by the option as the stream begins or by a key, and `run`
 * finishes one that is still open after the wait returns.
 */
#include "Viewer.h"

#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace {

constexpr int kSeekStep = 5;
constexpr int kPlaySource = 0;
constexpr int kSeekSource = 4;

/// The first of STEM-1.EXT, STEM-2.EXT, ... that does not exist.
std::string freeName(const std::string& stem, const std::string& extension)
{
    // With snapshot-1.jpg and snapshot-2.jpg present, the result is snapshot-3.jpg; a gap in the
    // numbers is filled first.
    for (int number = 1;; ++number) {
        const std::string name = stem + "-" + std::to_string(number) + extension;
        if (access(name.c_str(), F_OK) != 0)
            return name;
    }
}

} // namespace

Viewer::Viewer(Road road, ViewerOptions options)
    : m_road(road), m_options(std::move(options)), m_muted(m_options.mute), m_window("zv-play")
{
    m_player.initVideoPlay(0, m_window.handle());
    m_player.setPlayerListener(this);
}

void Viewer::run()
{
    m_outcome.await([this] { tick(); });
    stopRecording();
}

void Viewer::onPlayerResult(int /*index*/, std::string code, int resultSource)
{
    // The roads number their results differently: "4" begins a stream from a device but is a
    // failure for a cloud recording or a file, where "1" is the beginning.
    const bool fromDevice = m_road == Road::Live || m_road == Road::DeviceRecording;
    if (resultSource == kZAVireZER_OpenApiSource)
        m_outcome.end(openApiFailure(code));
    else if (resultSource == kSeekSource && (code == "4" || code == "-1"))
        say("Cannot seek there.");
    else if (resultSource != kPlaySource)
        return;
    else if (code == (fromDevice ? "4" : "1"))
        onStreamBegins();
    else if (!fromDevice)
        m_outcome.end(m_road == Road::Cloud ? "the recording cannot be fetched" : "the file cannot be played");
    else if (const auto failure = deviceFailure(code))
        m_outcome.end(*failure);
    else if (code == "5")
        m_outcome.end(m_pictureShown ? "" : "the stream ended without a picture");
}

// `exchange` lets only the first beginning through, so a repeated report does not start the
// recording again.
void Viewer::onStreamBegins()
{
    // Ahead of the first picture, so that the recording has it.
    if (!m_streamBegan.exchange(true) && !m_options.record.empty() && !startRecording(m_options.record))
        m_outcome.end("cannot record to " + m_options.record);
}

void Viewer::onResolutionChanged(int /*index*/, int width, int height)
{
    m_window.fit(width, height);
}

void Viewer::onPlayBegan(int /*index*/)
{
    if (m_pictureShown.exchange(true))
        return;
    // The keys are for whoever watches the window, so only a terminal is told of them.
    say(isatty(STDOUT_FILENO) ? std::string("Playing. ") + kKeys : "Playing.");
    // The time counts from the first picture, not from the start of the connection.
    m_outcome.endAfter(m_options.seconds);
    if (!m_muted)
        m_player.playAudio();
    if (!m_options.snapshot.empty() && !takeSnapshot(m_options.snapshot))
        m_outcome.end("cannot write " + m_options.snapshot);
}

void Viewer::onPlayFinished(int /*index*/)
{
    // A file plays without a key, so --device is no help there.
    const char* noPicture = m_road == Road::File ? "there was no picture: an encrypted recording plays only from the "
                                                   "cloud, or from its device, which know the key"
                                                 : "there was no picture: is --device the device that recorded it?";
    m_outcome.end(m_pictureShown ? "" : noPicture);
}

void Viewer::onBadFile(int /*index*/)
{
    m_outcome.end("the file cannot be played");
}

void Viewer::tick()
{
    // The kit tells dates, and seeks from the start, so the position is counted here.
    const auto now = std::chrono::steady_clock::now();
    // Time spent paused must not count, yet `m_lastTick` moves on regardless: after 30 s of pause,
    // the next tick adds only its own 20 ms or so.
    if (m_pictureShown && !m_paused)
        m_position += now - m_lastTick;
    m_lastTick = now;
    while (const auto key = m_window.nextKey())
        onKey(*key);
}

void Viewer::onKey(xcb_keysym_t key)
{
    switch (key) {
    case ' ':
        togglePause();
        break;
    case Window::kLeft:
    case Window::kRight:
        seekBy(key == Window::kLeft ? -kSeekStep : kSeekStep);
        break;
    case 's':
        if (!takeSnapshot(freeName("snapshot", ".jpg")))
            say("Cannot take a snapshot.");
        break;
    case 'r':
        if (m_recording)
            stopRecording();
        else if (!startRecording(freeName("record", ".mp4")))
            say("Cannot record.");
        break;
    case 'm':
        m_muted = !m_muted;
        m_muted ? m_player.stopAudio() : m_player.playAudio();
        break;
    case 'q':
    case Window::kEscape:
        m_outcome.end();
        break;
    }
}

void Viewer::togglePause()
{
    if (m_road == Road::Live)
        return say("Live video cannot pause.");
    m_paused = !m_paused;
    m_paused ? m_player.pause() : m_player.resume();
    say(m_paused ? "Paused." : "Resumed.");
}

void Viewer::seekBy(int seconds)
{
    if (m_road == Road::Live)
        return say("Live video cannot seek.");
    // The fraction is dropped before the step: from 12.8 s, right goes to 17 s; from 3.7 s, left
    // gives -2, which is raised to 0.
    const long target = std::max(static_cast<long>(m_position.count()) + seconds, 0L);
    say("Seeking to " + std::to_string(target) + " s.");
    m_player.seek(target);
    // The count goes on from the target, so quick repeated presses add up, and time counts again
    // even if the play was paused.
    m_position = std::chrono::seconds(target);
    m_paused = false;
}

bool Viewer::takeSnapshot(const std::string& path)
{
    if (m_player.snapShot(path.c_str()) != 0)
        return false;
    say("Saved " + path + ".");
    return true;
}

bool Viewer::startRecording(const std::string& path)
{
    if (m_player.startRecord(path.c_str()) != 0)
        return false;
    m_recording = true;
    say("Recording to " + path + ".");
    return true;
}

void Viewer::stopRecording()
{
    // `run` calls this even if the r key has stopped the recording already, so the flag is tested
    // and taken down in one step.
    if (!m_recording.exchange(false))
        return;
    if (m_player.stopRecord() != 0)
        throw std::runtime_error("the recording could not be finished");
    say("The recording is complete.");
}
