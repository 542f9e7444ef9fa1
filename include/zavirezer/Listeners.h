// What an application implements to hear from the kit.
//
// The calls come on the kit's threads. Those of one player come one at a time, as do those of talk and those of all
// downloads; a listener that serves several of these is called from several threads at once. A listener may make any
// call into the kit, also one that stops or destroys what is calling it. It should return soon, and must not throw.
//
// The kit never deletes a listener. Before you do, replace it or end its player: either waits for a call that is
// running on another thread, so hold no lock around them that the listener takes.
#pragma once

#include "zavirezer/Export.h"

#include <string>

/// The `resultSource` or `type` of a failed request to the open API. Its code is the service's business code, or
/// "-1000" when there was no proper answer.
inline constexpr int kZAVireZER_OpenApiSource = 99;

/// The events of a ZAVireZER_VideoPlay. `index` is the one given to `initVideoPlay`.
class ZAVIREZER_EXPORT ZAVireZER_PlayerListener {
public:
    virtual ~ZAVireZER_PlayerListener() = default;

    /// What `code` means depends on what is being played:
    ///
    ///     playing        resultSource  code
    ///     any            99            the open API failed
    ///     from a device  0             "1" failed, "3" login refused, "4" playing, "5" a live stream has ended,
    ///                                  "6" paused, "99" device unavailable, 100 + n the device's own notice n
    ///     from the cloud 0             "0" failed, "1" begun
    ///                    4             "3" the seek is done, "4" it failed
    ///     a local file   0 to 4        "1" done or "-1" failed, for play (0), stop (1), pause (2), resume (3)
    ///                                  and seek (4)
    virtual void onPlayerResult(int index, std::string code, int resultSource) = 0;
    virtual void onResolutionChanged(int index, int width, int height) = 0;
    /// The first picture is shown.
    virtual void onPlayBegan(int index) = 0;
    /// A block of `length` bytes of the stream has arrived.
    virtual void onReceiveData(int index, int length) = 0;
    /// The last picture of a recording or a file has been shown.
    virtual void onPlayFinished(int index) = 0;
    /// The picture's own date in seconds since 1970. For an MP4 file, the position from 0 to 10000.
    virtual void onPlayTime(int index, int time) = 0;
    virtual void onBadFile(int index) = 0;
};

/// The events of ZAVireZER_AudioTalk.
class ZAVIREZER_EXPORT ZAVireZER_TalkerListener {
public:
    virtual ~ZAVireZER_TalkerListener() = default;

    /// Type 99: the open API failed. Type 0: the codes of playing from a device, where "4" says that the device
    /// listens.
    virtual void onTalkResult(std::string error, int type) = 0;
};

/// The events of ZAVireZER_Download. `index` is the one given to `startDownload`.
class ZAVIREZER_EXPORT ZAVireZER_DownloadListener {
public:
    virtual ~ZAVireZER_DownloadListener() = default;

    virtual void onReceiveData(int index, int length) = 0;
    /// Type 99: the open API failed. Type 1: "0" failed, "1" begun, "2" complete (after `onDownloadEnd`), "7" timed
    /// out, "11" the device id is not the recording's key. A failed download leaves no file, but for one whose
    /// recording turns to pictures that MP4 cannot carry (H.265): it fails there, at once, and keeps what came before
    /// them as a file that plays. A failed write also fails a download at once.
    virtual void onDownloadState(int index, std::string code, int type) = 0;
    /// The file is complete.
    virtual void onDownloadEnd(int index) = 0;
};
