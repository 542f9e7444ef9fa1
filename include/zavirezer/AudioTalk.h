#pragma once

#include "zavirezer/Listeners.h"

class ZAVireZER_AudioTalk_Inside;

/// Two-way audio with one device at a time, through the default microphone and speaker. Any thread may call it, and so
/// may the listener.
class ZAVIREZER_EXPORT ZAVireZER_AudioTalk {
public:
    /// Valid until the process ends.
    static ZAVireZER_AudioTalk* GetInstance();

    /// Events are dropped while there is none.
    void setTalkerListener(ZAVireZER_TalkerListener* listener);
    ZAVireZER_TalkerListener* getTalkerListener();

    /// Stops the talk that is running, in any case. Then gives -1 for a null text, or 0 and starts one in the
    /// background.
    int playTalk(const char* token, const char* deviceId);

    /// Also cancels a talk that is still starting. When it returns, with 0, the microphone is closed and the listener
    /// hears no more of that talk.
    int stopTalk();

private:
    ZAVireZER_AudioTalk();

    ZAVireZER_AudioTalk_Inside* m_inside;
};
