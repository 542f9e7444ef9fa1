/*
 * Offers the player as plain functions that name a port by its number. PLAY_GetFreePort makes a
 * port and PLAY_ReleasePort ends it; in between, calls check their arguments, look the port up and
 * hand the work to its scheduler, view or callbacks. Where the answer is a success flag, a bad
 * argument, an unknown port and a refused operation all give 0. The speaker and the microphone are
 * shared rather than held by a port.
 */
#include "zvplay/ZvPlay.h"

#include "infra/Immortal.h"
#include "zvplay/Port.h"
#include "zvplay/picture/Snapshot.h"
#include "zvplay/sound/Microphone.h"
#include "zvplay/sound/Speaker.h"

#include <map>

using namespace Zarvo;
using namespace Zarvo::Play;

namespace {

constexpr float kSpeedLimit = 64;
constexpr float kNoValue = -1;

/// The ports in use. Any thread may call it.
class PortTable {
public:
    int add()
    {
        const std::lock_guard lock(m_mutex);
        // The remainder keeps numbers from 1 to INT32_MAX: 0 is followed by 1, and INT32_MAX by 1
        // again. Numbers in use are passed over, and a released one comes back only after a full
        // round.
        do
            m_lastNumber = m_lastNumber % INT32_MAX + 1;
        while (m_ports.contains(m_lastNumber));
        m_ports[m_lastNumber] = std::make_shared<Port>(m_lastNumber);
        return m_lastNumber;
    }

    // The caller shares ownership, so a port removed by another thread lives until the caller is
    // done with it.
    std::shared_ptr<Port> find(int number)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_ports.find(number);
        return found != m_ports.end() ? found->second : nullptr;
    }

    bool remove(int number)
    {
        const std::lock_guard lock(m_mutex);
        return m_ports.erase(number) > 0;
    }

private:
    // Guards the table alone. Operations on a port run without it, so a long stop holds up no
    // other port and a callback may call in again.
    std::mutex m_mutex;
    std::map<int, std::shared_ptr<Port>> m_ports;
    int m_lastNumber = 0;
};

PortTable& ports()
{
    return Infra::immortal<PortTable>();
}

/// The operation's answer, or 1 if it gives none; 0 for a port that is not in use.
template <class Operation>
int onPort(int number, Operation operation)
{
    const auto port = ports().find(number);
    if (!port)
        return 0;
    if constexpr (std::is_void_v<decltype(operation(*port))>) {
        operation(*port);
        return 1;
    } else {
        return operation(*port);
    }
}

template <class Operation>
int onView(int number, int region, Operation operation)
{
    // Region 0 is the only one accepted; any other fails before the port is looked up.
    return region == 0 && onPort(number, [&](Port& port) { return operation(port.view()); });
}

float zoomValue(int number, int region, float Zoom::*field)
{
    float value = kNoValue;
    onView(number, region, [&](View& view) { value = view.zoom().*field; });
    return value;
}

uint32_t windowId(void* window)
{
    // The pointer's value is itself the window's number and is never followed.
    return uint32_t(reinterpret_cast<uintptr_t>(window));
}

} // namespace

int PLAY_GetFreePort(int* port)
{
    if (port)
        *port = ports().add();
    return port != nullptr;
}

int PLAY_ReleasePort(int port)
{
    // Stopped before it is removed, so callbacks that still run can find the port. Of two threads
    // that release it at once, only one gets 1.
    return onPort(port, [](Port& it) { it.release(); }) && ports().remove(port);
}

int PLAY_OpenStream(int port, const uint8_t* header, int headerLength, int bufferBytes)
{
    // A header goes in as the stream's first data; a null or empty one is no error.
    return bufferBytes > 0 && onPort(port, [&](Port& it) { return it.scheduler().openStream(bufferBytes); }) &&
           (!header || headerLength <= 0 || PLAY_InputData(port, header, headerLength));
}

int PLAY_SetStreamMode(int port, int mode)
{
    return (mode == kLiveStream || mode == kPlaybackStream) &&
           onPort(port, [&](Port& it) { return it.scheduler().setLive(mode == kLiveStream); });
}

int PLAY_SetLivePlay(int port, int delayMs, int /*reserved1*/, int maxDelayMs, int /*reserved2*/)
{
    return delayMs >= 0 && delayMs <= maxDelayMs && onPort(port, [&](Port& it) {
               it.scheduler().setLiveDelay(Milliseconds(delayMs), Milliseconds(maxDelayMs));
           });
}

int PLAY_SetBufferLimits(int port, int lowMs, int highMs)
{
    return lowMs >= 0 && lowMs <= highMs &&
           onPort(port, [&](Port& it) { it.scheduler().setBacklogLimits(Milliseconds(lowMs), Milliseconds(highMs)); });
}

int PLAY_InputData(int port, const uint8_t* data, int length)
{
    // The length is checked before it becomes a size_t, where a negative one would be huge.
    return data && length > 0 && onPort(port, [&](Port& it) { return it.scheduler().push({data, size_t(length)}); });
}

int PLAY_EndInput(int port)
{
    return onPort(port, [](Port& it) { return it.scheduler().endInput(); });
}

int PLAY_GetBufferedBytes(int port)
{
    // Only streams count, so an open file gives 0. The frame being played is included.
    return onPort(port, [](Port& it) { return int(std::min<size_t>(it.scheduler().unplayedBytes(), INT32_MAX)); });
}

int PLAY_SetDecryptKey(int port, const char* key, int length)
{
    return key && (length == 16 || length == 24 || length == 32) && onPort(port, [&](Port& it) {
               it.scheduler().setKey(asBytes({key, size_t(length)}));
           });
}

int PLAY_CloseStream(int port)
{
    return onPort(port, [](Port& it) { return it.close(Scheduler::Input::Stream); });
}

int PLAY_OpenFile(int port, const char* path)
{
    return path && onPort(port, [&](Port& it) { return it.openFile(path); });
}

int PLAY_CloseFile(int port)
{
    return onPort(port, [](Port& it) { return it.close(Scheduler::Input::File); });
}

int PLAY_SetPosition(int port, float position)
{
    // NaN fails both comparisons. After the seek, sound still queued belongs to the old place and
    // is dropped.
    return position >= 0 && position <= 1 && onPort(port, [&](Port& it) { return it.scheduler().seek(position); }) &&
           PLAY_ClearBuffer(port, kSoundBuffer);
}

float PLAY_GetPosition(int port)
{
    const auto found = ports().find(port);
    // Not through onPort, whose int would cut the fraction off.
    return found ? found->scheduler().position().value_or(kNoValue) : kNoValue;
}

int PLAY_GetTotalTime(int port)
{
    return onPort(port, [](Port& it) { return it.scheduler().fileSeconds(); });
}

int PLAY_Play(int port, void* window)
{
    return onPort(port, [&](Port& it) { return it.play(windowId(window)); });
}

int PLAY_Stop(int port)
{
    return onPort(port, [](Port& it) { it.stop(); });
}

int PLAY_Pause(int port, int pause)
{
    // The answer tells whether the port is playing, not whether it was paused before.
    return onPort(port, [&](Port& it) { return it.scheduler().pause(pause != 0); });
}

int PLAY_StepFrame(int port)
{
    // Leaves the port paused; PLAY_Pause with 0 goes on.
    return onPort(port, [](Port& it) { return it.scheduler().step(); });
}

int PLAY_SetSpeed(int port, float speed)
{
    // From 1/64 to 64. The lower bound also keeps out 0, which the scheduler would divide by.
    return speed >= 1 / kSpeedLimit && speed <= kSpeedLimit &&
           onPort(port, [&](Port& it) { it.scheduler().setSpeed(speed); });
}

int PLAY_ClearBuffer(int port, int buffer)
{
    switch (buffer) {
    // The stream keeps pictures and sound together, so either value clears both.
    case kInputBuffer:
    case kSoundInputBuffer:
        return onPort(port, [](Port& it) { return it.scheduler().clear(); });
    case kPictureBuffer:
        // A picture is shown as soon as it is decoded, so none ever waits.
        return ports().find(port) != nullptr;
    case kSoundBuffer:
        return onPort(port, [&](Port&) { Speaker::instance().dropQueued(port); });
    default:
        return 0;
    }
}

int PLAY_SetMemMinimized(int port)
{
    // Read when a playing thread begins, so it counts from the next start, not for a thread
    // already running.
    return onPort(port, [](Port& it) { it.minimiseMemory(); });
}

int PLAY_ChangeWindow(int port, void* window)
{
    return onPort(port, [&](Port& it) { return it.view().setWindow(windowId(window)); });
}

int PLAY_RefreshPicture(int port)
{
    return onPort(port, [](Port& it) { return it.view().redraw(); });
}

int PLAY_CleanScreen(int port, int red, int green, int blue, int alpha, int region)
{
    uint32_t colour = 0;
    // Packs alpha, red, green and blue from the highest byte down. Alpha 255, red 16, green 32 and
    // blue 300 give 0xFF1020FF; unclamped, 300 would spill into green.
    for (const int part : {alpha, red, green, blue})
        colour = colour << 8 | uint32_t(std::clamp(part, 0, 255));
    return onView(port, region, [&](View& view) { return view.fill(colour); });
}

int PLAY_ViewResolutionChanged(int port, int /*width*/, int /*height*/, int region)
{
    return region == 0 && PLAY_RefreshPicture(port);
}

int PLAY_AdjustLargePictures(int port, int level)
{
    return onPort(port, [&](Port& it) { it.view().scaleLargePicturesCoarsely(level > 0); });
}

int PLAY_Snapshot(int port, const char* path, int format)
{
    return path && format == kJpegSnapshot && onPort(port, [&](Port& it) {
               // Held here while it is written, since the playing thread may replace the view's
               // picture meanwhile. After a close there is none, and the answer is 0.
               const AvPtr<AVFrame> picture = it.view().picture();
               return picture && writeJpeg(*picture, path);
           });
}

int PLAY_Scale(int port, float factor, int region)
{
    return onView(port, region, [&](View& view) { return view.zoomBy(factor, 0, 0); });
}

int PLAY_Translate(int port, float dx, float dy, int region)
{
    return onView(port, region, [&](View& view) { return view.zoomBy(1, dx, dy); });
}

int PLAY_SetIdentity(int port, int region)
{
    return onView(port, region, [](View& view) { view.resetZoom(); });
}

float PLAY_GetScale(int port, int region)
{
    return zoomValue(port, region, &Zoom::scale);
}

float PLAY_GetTranslateX(int port, int region)
{
    return zoomValue(port, region, &Zoom::x);
}

float PLAY_GetTranslateY(int port, int region)
{
    return zoomValue(port, region, &Zoom::y);
}

int PLAY_SetFishEyeCallback(int /*port*/, FishEyeCallback /*callback*/, void* /*user*/)
{
    return 0;
}

int PLAY_FisheyeOn(int /*port*/)
{
    return 0;
}

int PLAY_FisheyeOff(int /*port*/)
{
    return 0;
}

int PLAY_FisheyeGetParams(int /*port*/, FishEyeInfo* /*info*/)
{
    return 0;
}

int PLAY_FisheyeEptzUpdate(int /*port*/, const EptzParams* /*params*/, int /*region*/)
{
    return 0;
}

int PLAY_SetDisplayCallback(int port, DisplayCallback callback, void* user)
{
    return onPort(port, [&](Port& it) { it.callbacks().display.set(callback, user); });
}

int PLAY_SetDataCallback(int port, DataCallback callback, void* user)
{
    // Gets each frame before it is decoded, on the playing thread; hidden frames and those with no
    // bytes to pass on are left out.
    return onPort(port, [&](Port& it) { it.callbacks().data.set(callback, user); });
}

int PLAY_SetFileTimeCallback(int port, FileTimeCallback callback, void* user)
{
    // Called within PLAY_OpenFile, on the caller's thread, so it must be set before that.
    return onPort(port, [&](Port& it) { it.callbacks().fileTime.set(callback, user); });
}

int PLAY_SetFileEndCallback(int port, EventCallback callback, void* user)
{
    // Called on the playing thread, at normal speed 120 ms after the last frame's time.
    return onPort(port, [&](Port& it) { it.callbacks().fileEnd.set(callback, user); });
}

int PLAY_SetIndexReadyCallback(int port, EventCallback callback, void* user)
{
    // Also called within PLAY_OpenFile, after the file time.
    return onPort(port, [&](Port& it) { it.callbacks().indexReady.set(callback, user); });
}

int PLAY_PlaySound(int port)
{
    // The port itself is not touched; onPort only refuses numbers that are not in use.
    return onPort(port, [&](Port&) { return Speaker::instance().giveTo(port); });
}

int PLAY_SoundOff()
{
    Speaker::instance().turnOff();
    return 1;
}

int PLAY_OpenAudioRecord(CaptureCallback callback, int bitsPerSample, int sampleRate, int bytesPerCallback,
                         int /*reserved*/, void* user)
{
    // Recording belongs to no port, so none need be in use.
    return Microphone::instance().open({callback, user, bitsPerSample, sampleRate, bytesPerCallback});
}

int PLAY_CloseAudioRecord()
{
    return Microphone::instance().close();
}
