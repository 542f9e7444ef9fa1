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

    int start(int (Talker::*step)())
    {
        const auto self = shared_from_this();
        const std::shared_ptr<Talker> current = talker();
        if (current && (*current.*step)() == kSucceeded)
            return kSucceeded;
        runOnWorker("talk", [self] { self->onTalkResult(StreamApp::streamClientFailed, 0); });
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

    void onTalkStarted() override
    {
        forward([](IWinTalkerListener& listener) { listener.onTalkStarted(); });
    }

    void onTalkResult(int code, int type) override
    {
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
    return m_talk->start(&Talker::startTalk);
}

int AudioTalkAdapter::startSampleAudio()
{
    return m_talk->start(&Talker::openAudioRecord);
}

void AudioTalkAdapter::stopTalk(int /*timeout*/)
{
    m_talk->stop();
}

} // namespace Zarvo::QMCommon
