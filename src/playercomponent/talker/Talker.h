#pragma once

#include "playercomponent/Result.h"
#include "playercomponent/talker/AudioPacker.h"
#include "playercomponent/talker/WorkThread.h"
#include "zvplay/ZvPlay.h"

#include <atomic>

namespace Zarvo::QMCommon {

/// What a talker reports, on the stream's threads and with no lock held.
class ITalkerListener {
public:
    virtual ~ITalkerListener() = default;
    virtual void onTalkStarted() = 0;
    virtual void onTalkResult(int code, int type) = 0;
};

/// The audio side of a talk: plays what the device says, and captures, encodes and packs the microphone. A subclass
/// supplies the stream, and calls `stopTalk` in its destructor.
///
/// Any thread may call it; nothing calls the listener or waits for it. An int is kSucceeded or kFailed.
class Talker {
public:
    /// Pack type 0 sends ZVAV frames, any other the older header.
    Talker(const TalkAudioFormat& format, int packType);
    virtual ~Talker() = default;

    void setListener(std::weak_ptr<ITalkerListener> listener);

    /// Opens the stream and the speaker.
    int startTalk();
    /// For good: nothing opens afterwards.
    void stopTalk();
    int openAudioRecord();
    int closeAudioRecord();
    int playSound();
    int stopSound();

    /// Tell the device that the talk button went down or came up.
    int sendPressDown();
    int sendPopUp();

    void markOn() { m_mark = true; }
    void markOff() { m_mark = false; }

protected:
    // The first two are called under the control lock.
    virtual int getStream() = 0;
    virtual void closeStream() = 0;
    virtual int sendData(ByteView frame) = 0;

    /// The device's audio. The library's answer.
    int inputData(ByteView data);
    std::shared_ptr<ITalkerListener> listener() const;

private:
    static void onCaptured(const uint8_t* data, int length, void* user);

    bool openAudio();
    bool openAudioPlay();
    void closeAudioPlay();
    int closeMicrophone();
    void sendAudio(ByteView pcm);
    int sendMessage(uint32_t id, std::string_view text);

    const TalkAudioFormat m_format;
    std::atomic<int> m_port = Play::kNoPort;
    std::atomic<bool> m_mark = false;

    mutable std::mutex m_listenerLock;
    std::weak_ptr<ITalkerListener> m_listener;

    std::mutex m_sendLock; ///< Keeps frames in the order of their sequence numbers.
    const std::unique_ptr<CAudioEncoder> m_encoder;
    const std::unique_ptr<IAudioPacker> m_packer;

    std::mutex m_controlLock;
    std::unique_ptr<CWorkThread> m_workThread; ///< While the microphone is ours.
    bool m_talking = false;
    bool m_stopped = false;
};

} // namespace Zarvo::QMCommon
