#include "playercomponent/talker/AudioTalkAdapter.h"

#include "playercomponent/lifetime/ListenerGate.h"
#include "playercomponent/talker/AudioTalkerBuilder.h"
#include "playercomponent/task/TaskThreadPool.h"
#include "streamapp/client/StreamClientWrapper.h"

namespace Zarvo::QMCommon {

/// Holds the talker and passes its events through a gate. Whoever calls it holds a share, because the listener may
/// destroy the adapter.
class AudioTalkAdapter::Talk : public ITalkerListener, public IActivity, public std::enable_shared_from_this<Talk> {
public:
    void create(const std::string& description)
    {
        std::shared_ptr<Talker> talker = CAudioTalkerBuilder::createAudioTalker(description);
        if (talker)
            talker->setListener(weak_from_this());
        const std::lock_guard lock(m_mutex);
        if (!m_stopped && !isShutDown())
            m_talker.swap(talker);
    }

    void setListener(IWinTalkerListener* listener)
    {
        if (talker())
            m_listener = listener;
    }

    int startTalk()
    {
        const std::shared_ptr<Talker> current = talker();
        if (current && current->startTalk() == kSucceeded)
            return kSucceeded;
        reportFailure();
        return kFailed;
    }

    /// A talk that cannot hear its microphone ends, with one failure, whatever the device has answered meanwhile.
    int openMicrophone()
    {
        const std::shared_ptr<Talker> current = talker();
        const bool opened = current && current->openAudioRecord() == kSucceeded;
        std::unique_lock lock(m_mutex);
        m_microphone = opened ? Microphone::Open : Microphone::Failed;
        const bool wasStarted = std::exchange(m_heldStart, false);
        lock.unlock();
        if (opened) {
            if (wasStarted)
                forwardStart();
            return kSucceeded;
        }
        if (current)
            current->stopTalk();
        reportFailure();
        return kFailed;
    }

    void stop()
    {
        const auto self = shared_from_this();
        m_gate.close();
        std::unique_lock lock(m_mutex);
        m_stopped = true;
        // The talker stays, so that a second stop also returns only when the microphone is closed.
        const std::shared_ptr<Talker> current = m_talker;
        lock.unlock();
        if (current)
            current->stopTalk();
    }

private:
    void stopForShutdown() override { stop(); }

    enum class Microphone { Unknown, Open, Failed };

    void reportFailure()
    {
        runDeferred([self = shared_from_this()] { self->forwardResult(StreamApp::streamClientFailed, 0); });
    }

    /// The device's answer waits until the microphone is open, so that a talk without one is only told of its failure.
    void onTalkStarted() override
    {
        std::unique_lock lock(m_mutex);
        if (m_microphone == Microphone::Unknown) {
            m_heldStart = true;
            return;
        }
        const bool isHeard = m_microphone == Microphone::Open;
        lock.unlock();
        if (isHeard)
            forwardStart();
    }

    void onTalkResult(int code, int type) override
    {
        // The talker tells "playing" after onTalkStarted, which has dealt with it.
        if (code != StreamApp::streamClientPlaying)
            forwardResult(code, type);
    }

    void forwardStart()
    {
        forward([](IWinTalkerListener& listener) { listener.onTalkStarted(); });
        forwardResult(StreamApp::streamClientPlaying, 0);
    }

    void forwardResult(int code, int type)
    {
        // Nothing follows a failure, so the device's and the microphone's are one.
        if (code == StreamApp::streamClientFailed && m_failureTold.exchange(true))
            return;
        forward([=](IWinTalkerListener& listener) { listener.onTalkResult(code, type); });
    }

    template <class Event>
    void forward(Event event)
    {
        m_gate.post([this, event] {
            if (IWinTalkerListener* listener = m_listener)
                event(*listener);
        });
    }

    std::shared_ptr<Talker> talker()
    {
        const std::lock_guard lock(m_mutex);
        return m_talker;
    }

    std::atomic<IWinTalkerListener*> m_listener = nullptr;
    CListenerGate m_gate;

    std::mutex m_mutex;
    std::shared_ptr<Talker> m_talker;
    bool m_stopped = false;
    Microphone m_microphone = Microphone::Unknown;
    bool m_heldStart = false;
    std::atomic<bool> m_failureTold = false;
};

AudioTalkAdapter::AudioTalkAdapter() : m_talk(std::make_shared<Talk>())
{
    registerActivity(m_talk);
}

AudioTalkAdapter::~AudioTalkAdapter()
{
    m_talk->stop();
}

void AudioTalkAdapter::createAudioTalker(const std::string& description)
{
    m_talk->create(description);
}

void AudioTalkAdapter::setWinTalkerListener(IWinTalkerListener* listener)
{
    m_talk->setListener(listener);
}

int AudioTalkAdapter::startTalk(int /*timeout*/)
{
    return m_talk->startTalk();
}

int AudioTalkAdapter::startSampleAudio()
{
    return m_talk->openMicrophone();
}

void AudioTalkAdapter::stopTalk(int /*timeout*/)
{
    m_talk->stop();
}

} // namespace Zarvo::QMCommon
