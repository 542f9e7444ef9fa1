// The player library: decodes a stream or a file on a numbered port, draws it into an X11 window, plays its sound and
// captures the microphone.
//
// Any thread may call any function, also from inside a callback. Unless it says otherwise a function answers 1 for
// success and 0 for failure; a port that is not in use, such as -1, always fails.
//
// A port's callbacks come one at a time, with no lock held, from the thread that PLAY_Play starts; only the file-time
// and index-ready callbacks come from inside PLAY_OpenFile. Setting or removing a callback, and stopping, closing or
// releasing a port, wait for a call that is running on another thread: hold no lock then that the callback takes.
#pragma once

#include <cstdint>

namespace Zarvo::Play {

inline constexpr int kNoPort = -1;

/// Values for PLAY_SetStreamMode.
enum StreamMode : int { kLiveStream = 0, kPlaybackStream = 1 };

/// Values for PLAY_ClearBuffer.
enum BufferKind : int { kInputBuffer = 1, kSoundInputBuffer = 2, kPictureBuffer = 3, kSoundBuffer = 4 };

/// The one format of PLAY_Snapshot.
inline constexpr int kJpegSnapshot = 1;

enum class RecordType : int32_t {
    Picture = 0,
    Sound = 1,
    /// A playback stream has played all its input, and no picture's record said so (it ended in sound, in a partial
    /// frame, in something undecodable or with PLAY_EndInput). Time and size are the last picture's: all zero before
    /// the first.
    Drained = 2,
};

/// The device's local time; all zero where the stream has none.
struct WallClock {
    uint16_t year = 0;
    uint16_t month = 0;   ///< 1 to 12
    uint16_t weekday = 0; ///< 0 is Sunday
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t millisecond = 0;
};

/// What has just been played.
struct DisplayInfo {
    RecordType type = RecordType::Picture;
    int64_t timestamp = 0; ///< Milliseconds: the stream's first timestamp and the time since, so it does not wrap.
    int32_t width = 0;
    int32_t height = 0;
    int32_t bufferedBytes = 0; ///< Of the whole frames that wait to be played.
    WallClock date;
};

struct FishEyeInfo {
    int32_t radius = 0;
    int32_t centreX = 0;
    int32_t centreY = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool isFishEye = false;
};

struct EptzParams {
    int32_t command = 0;
    int32_t reserved = 0;
    int32_t value = 0;
};

using DisplayCallback = void (*)(int port, const DisplayInfo* info, void* user);
using DataCallback = void (*)(int port, const uint8_t* data, int length, void* user);
using FishEyeCallback = void (*)(int port, const FishEyeInfo* info, void* user);
using FileTimeCallback = void (*)(int port, int64_t begin, int64_t end, void* user);
using EventCallback = void (*)(int port, void* user);
using CaptureCallback = void (*)(const uint8_t* data, int length, void* user);

} // namespace Zarvo::Play

// Ports

/// A released number is not given out again soon, so a late call on it fails rather than reach a stranger.
int PLAY_GetFreePort(int* port);
/// Also stops and closes.
int PLAY_ReleasePort(int port);

// Streams

/// `header`, if any, is the stream's first input. A live port that holds more than `bufferBytes` and is over its
/// longest delay skips to a key frame; a playback port keeps everything.
int PLAY_OpenStream(int port, const uint8_t* header, int headerLength, int bufferBytes);
/// A Zarvo::Play::StreamMode; live until set.
int PLAY_SetStreamMode(int port, int mode);
/// A live port hurries when more than `delayMs` waits to be played, and neither draws nor sounds while more than
/// `maxDelayMs` does.
int PLAY_SetLivePlay(int port, int delayMs, int reserved1, int maxDelayMs, int reserved2);
/// A live port hurries from a backlog of `highMs` until it is down to `lowMs`.
int PLAY_SetBufferLimits(int port, int lowMs, int highMs);
/// Takes pieces of any size and never waits for the playing.
int PLAY_InputData(int port, const uint8_t* data, int length);
/// Says that a playback stream is complete, so that its last B pictures, which the decoder holds back for reordering,
/// are shown too. A Drained record follows them. Input after this is shown from its first key picture on.
int PLAY_EndInput(int port);
/// Answers the bytes that wait or are being played right now; 0 when all input has been played.
int PLAY_GetBufferedBytes(int port);
/// The AES key of encrypted frames: 16, 24 or 32 bytes.
int PLAY_SetDecryptKey(int port, const char* key, int length);
int PLAY_CloseStream(int port);

// Files

/// Reports the file's times before it returns: seconds since 1970 where the frames are dated, else 0 and the duration.
/// For an MP4 file, or one with ".mp4" in its path, index-ready follows. A file that can be read but holds nothing to
/// play is reported in the same way, with the times (0, 0) and a total time of 0, and then fails.
int PLAY_OpenFile(int port, const char* path);
int PLAY_CloseFile(int port);
/// From 0 to 1. Only MP4 files can seek.
int PLAY_SetPosition(int port, float position);
/// Answers from 0 to 1; -1 without a file.
float PLAY_GetPosition(int port);
/// Answers seconds, at least 1; 0 without a file.
int PLAY_GetTotalTime(int port);

// Playing

/// `window` is an X11 window id on $DISPLAY, cast to a pointer. Without a usable one the port plays unseen.
/// On a port that plays already this changes the window and ends a pause.
int PLAY_Play(int port, void* window);
/// Drops a stream's buffered data, and rewinds a file.
int PLAY_Stop(int port);
int PLAY_Pause(int port, int pause);
/// Plays up to the next picture and pauses.
int PLAY_StepFrame(int port);
/// From 1/64 to 64. There is sound at speed 1 only.
int PLAY_SetSpeed(int port, float speed);
/// A Zarvo::Play::BufferKind. Pictures and sound share one input buffer; clearing it resets parser and decoders.
int PLAY_ClearBuffer(int port, int buffer);
/// Decodes without helper threads and their memory, from the next PLAY_Play on.
int PLAY_SetMemMinimized(int port);

// The window

/// Null leaves the window alone from now on.
int PLAY_ChangeWindow(int port, void* window);
int PLAY_RefreshPicture(int port);
/// Fills the window with a colour (0 to 255 each) until the next picture.
int PLAY_CleanScreen(int port, int red, int green, int blue, int alpha, int region);
/// Draws again at once. The size is always the window's own, which the port follows unasked too.
int PLAY_ViewResolutionChanged(int port, int width, int height, int region);
/// With a level above 0, pictures larger than 1920x1080 are scaled by a coarser, faster method.
int PLAY_AdjustLargePictures(int port, int level);
/// Writes the last picture, whole and at its own size.
int PLAY_Snapshot(int port, const char* path, int format);

// Zoom and pan. The window spans -1 to 1, rightwards and upwards, and shows the picture's point p at
// scale * p + translation. Changes show with the next picture or refresh. A port has one region, 0.

/// Multiplies the scale, about the window's centre.
int PLAY_Scale(int port, float factor, int region);
int PLAY_Translate(int port, float dx, float dy, int region);
int PLAY_SetIdentity(int port, int region);
// These answer -1 on failure.
float PLAY_GetScale(int port, int region);
float PLAY_GetTranslateX(int port, int region);
float PLAY_GetTranslateY(int port, int region);

// Fish-eye. No stream that we read describes its lens, so these all fail.

int PLAY_SetFishEyeCallback(int port, Zarvo::Play::FishEyeCallback callback, void* user);
int PLAY_FisheyeOn(int port);
int PLAY_FisheyeOff(int port);
int PLAY_FisheyeGetParams(int port, Zarvo::Play::FishEyeInfo* info);
int PLAY_FisheyeEptzUpdate(int port, const Zarvo::Play::EptzParams* params, int region);

// Callbacks. A null function removes one.

int PLAY_SetDisplayCallback(int port, Zarvo::Play::DisplayCallback callback, void* user);
/// Each whole frame as it came in, still compressed and encrypted, at the time that it is played; of other streams than
/// ZVAV, ZVAV frames of them (see source/Repacker.h).
int PLAY_SetDataCallback(int port, Zarvo::Play::DataCallback callback, void* user);
int PLAY_SetFileTimeCallback(int port, Zarvo::Play::FileTimeCallback callback, void* user);
int PLAY_SetFileEndCallback(int port, Zarvo::Play::EventCallback callback, void* user);
int PLAY_SetIndexReadyCallback(int port, Zarvo::Play::EventCallback callback, void* user);

// Sound

/// One port is heard at a time: this one, from now on. Fails without a sound device.
int PLAY_PlaySound(int port);
int PLAY_SoundOff();

/// Captures mono PCM (8 bits unsigned, or 16 bits signed) and hands it over in blocks of exactly `bytesPerCallback`,
/// on a thread of its own. Fails without a microphone, and while it is open already.
int PLAY_OpenAudioRecord(Zarvo::Play::CaptureCallback callback, int bitsPerSample, int sampleRate, int bytesPerCallback,
                         int reserved, void* user);
/// Waits for a running callback, except from inside it. Fails when the microphone is not open.
int PLAY_CloseAudioRecord();
