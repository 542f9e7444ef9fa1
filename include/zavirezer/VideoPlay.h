#pragma once

#include "zavirezer/Listeners.h"

#include <memory>

class ZAVireZER_VideoPlay_Inside;

/// Plays live video, recordings and files in one window. Any thread may call it, and so may the listener.
///
/// Calls return at once with 0, or with -1 for a null text or an object that is not initialised; the listener hears how
/// they turn out. A play call replaces what was playing. It cancels an earlier one that is still asking the open API,
/// and so does a stop. `token` is your credential for the open API. `deviceId` is also the key of the device's
/// encrypted streams. Copies of an object are the same player.
class ZAVIREZER_EXPORT ZAVireZER_VideoPlay {
public:
    ZAVireZER_VideoPlay();
    /// Does what `uninitVideoPlay` does.
    ~ZAVireZER_VideoPlay();

    /// `hWnd` is an X11 window of $DISPLAY, as `reinterpret_cast<void*>(uintptr_t{id})`; null fails. `index` comes back
    /// with every event. An object that is initialised already is uninitialised first.
    int initVideoPlay(int index, void* hWnd);
    /// Stops, finishes a recording and forgets the listener. No listener call follows its return.
    void uninitVideoPlay();

    /// Set it after `initVideoPlay`. Events are dropped while there is none.
    void setPlayerListener(ZAVireZER_PlayerListener* listener);
    ZAVireZER_PlayerListener* getPlayerListener();

    /// Stream type 0 is the channel's main stream.
    int playRtspReal(const char* token, const char* deviceId, int channel, int streamType);
    /// A recording on the device, by its name there.
    int playRtspPlaybackByFileName(const char* token, const char* deviceId, const char* fileName);
    /// The device's recordings between two times, in seconds since 1970.
    int playRtspPlaybackByUtcTime(const char* token, const char* deviceId, int channel, long beginTime, long endTime);
    int playCloud(const char* token, const char* deviceId, long long recordId);
    int playFile(const char* filePath);

    // Each of these stops whatever is playing.
    int stopRtspReal();
    int stopRtspPlayback();
    int stopCloud();
    int stopFile();

    int pause();
    int resume();
    /// To `seekTime` seconds from the start; also ends a pause. Live video ignores it, and of files only MP4 can seek.
    int seek(long seekTime);

    // These answer by their result alone, and fail while nothing plays.
    int playAudio();
    int stopAudio();
    /// Writes the picture in the window as a JPEG file.
    int snapShot(const char* picturePath);
    /// Records a stream (not a local file) as MP4, from its next key frame on. The recording ends by itself where a
    /// write fails, and then leaves no file, or where the stream turns to pictures that MP4 cannot carry (H.265), and
    /// then keeps what came before them as a file that plays; the `stopRecord` after such an end gives -1.
    int startRecord(const char* recordPath);
    /// On success the file is complete. A recording that got nothing to play, no picture yet, gives -1 and no file.
    int stopRecord();

private:
    std::shared_ptr<ZAVireZER_VideoPlay_Inside> m_inside;
};
