#include "zavirezer/AudioTalk.h"

#include "playercomponent/talker/AudioTalkAdapter.h"
#include "sdk/Descriptions.h"
#include "sdk/Facade.h"
#include "sdk/ListenerSlot.h"

#include <mutex>

using namespace Zarvo;
using namespace Zarvo::Sdk;

#define TALK_LOG(format, ...) SDK_LOG("ZAVireZER_AudioTalk_Inside::" format __VA_OPT__(, ) __VA_ARGS__)

/// Keeps the one talk of the process. It is never destroyed. Any thread may call it, and so may the listener.
class ZAVireZER_AudioTalk_Inside {
public:
    ZAVireZER_AudioTalk_Inside() { TALK_LOG("created."); }

    TListenerSlot<ZAVireZER_TalkerListener>& listener() { return m_listener; }
    int playTalk(const char* token, const char* deviceId);
    /// Gives the ticket for a talk that is to follow.
    Ticket stopTalk();

private:
    static constexpr int kTimeLimitMs = 3000;

    class WinTalkerListener : public QMCommon::IWinTalkerListener {
    public:
        WinTalkerListener(ZAVireZER_AudioTalk_Inside& owner, Ticket ticket) : m_owner(owner), m_ticket(ticket) {}

        void onTalkStarted() override {}
        void onTalkResult(int error, int type) override
        {
            m_owner.report(m_ticket, "ZAVireZER_AudioTalk_Inside::", std::to_string(error), type);
        }

    private:
        ZAVireZER_AudioTalk_Inside& m_owner;
        const Ticket m_ticket;
    };

    struct Talk {
        WinTalkerListener bridge;
        QMCommon::AudioTalkAdapter adapter;
    };

    void doPlayTalk(Ticket ticket, const Source& source);
    bool adopt(Ticket ticket, std::shared_ptr<Talk> talk);
    void report(Ticket ticket, const std::string& logPrefix, const std::string& error, int type);

    TListenerSlot<ZAVireZER_TalkerListener> m_listener;

    std::mutex m_mutex;
    std::atomic<Ticket> m_latestTicket = 0; ///< Changed under the mutex.
    std::shared_ptr<Talk> m_talk;
};

int ZAVireZER_AudioTalk_Inside::playTalk(const char* token, const char* deviceId)
{
    TALK_LOG("playTalk.");
    const Ticket ticket = stopTalk();
    if (!token || !deviceId) {
        TALK_LOG("playTalk param error!!!");
        return kError;
    }
    return OpenApiThread::start(std::make_unique<TalkThread>(Order{
        .token = token,
        .deviceId = deviceId,
        .isWanted = [=, this] { return m_latestTicket == ticket; },
        .fail = [=, this](const std::string& step,
                          const std::string& code) { report(ticket, step + " ", code, kZAVireZER_OpenApiSource); },
        .succeed = [=, this](const Source& source) { doPlayTalk(ticket, source); },
    }));
}

Ticket ZAVireZER_AudioTalk_Inside::stopTalk()
{
    TALK_LOG("stopTalk.");
    std::unique_lock lock(m_mutex);
    const Ticket ticket = ++m_latestTicket;
    // It stays listed until it has stopped, so that a second caller does not return with the microphone open.
    const std::shared_ptr<Talk> talk = m_talk;
    lock.unlock();
    if (talk) {
        TALK_LOG("doPlayTalk AudioTalkAdapter::stopTalk.");
        talk->adapter.stopTalk(kTimeLimitMs);
    }
    m_listener.waitForRunningCall();

    lock.lock();
    if (m_talk == talk)
        m_talk = nullptr;
    lock.unlock();
    return ticket;
}

void ZAVireZER_AudioTalk_Inside::doPlayTalk(Ticket ticket, const Source& source)
{
    TALK_LOG("doPlayTalk.");
    const auto talk = std::make_shared<Talk>(WinTalkerListener(*this, ticket));
    TALK_LOG("doPlayTalk AudioTalkAdapter::createAudioTalker.");
    talk->adapter.createAudioTalker(describeTalk(source));
    TALK_LOG("doPlayTalk AudioTalkAdapter::setWinTalkerListener.");
    talk->adapter.setWinTalkerListener(&talk->bridge);
    if (!adopt(ticket, talk))
        return;

    // A stop that comes from now on reaches the adapter, which then refuses these.
    TALK_LOG("doPlayTalk AudioTalkAdapter::startTalk.");
    if (talk->adapter.startTalk(kTimeLimitMs) != QMCommon::kSucceeded) {
        TALK_LOG("doPlayTalk AudioTalkAdapter::startTalk failed!!!");
        return;
    }
    TALK_LOG("doPlayTalk AudioTalkAdapter::startSampleAudio.");
    talk->adapter.startSampleAudio();
}

bool ZAVireZER_AudioTalk_Inside::adopt(Ticket ticket, std::shared_ptr<Talk> talk)
{
    const std::lock_guard lock(m_mutex);
    if (ticket != m_latestTicket)
        return false;
    m_talk.swap(talk);
    return true;
}

void ZAVireZER_AudioTalk_Inside::report(Ticket ticket, const std::string& logPrefix, const std::string& error, int type)
{
    m_listener.notify([=, this](ZAVireZER_TalkerListener& listener) {
        if (ticket != m_latestTicket)
            return;
        SDK_LOG("%sonTalkResult[error = %s, type = %d].", logPrefix.c_str(), error.c_str(), type);
        listener.onTalkResult(error, type);
    });
}

ZAVireZER_AudioTalk::ZAVireZER_AudioTalk() : m_inside(new ZAVireZER_AudioTalk_Inside)
{
    SDK_LOG("ZAVireZER_AudioTalk::singleton created.");
    atShutdown([this] {
        stopTalk();
        TALK_LOG("destroyed.");
        SDK_LOG("ZAVireZER_AudioTalk::singleton destroyed.");
    });
}

ZAVireZER_AudioTalk* ZAVireZER_AudioTalk::GetInstance()
{
    static auto* const instance = new ZAVireZER_AudioTalk;
    return instance;
}

void ZAVireZER_AudioTalk::setTalkerListener(ZAVireZER_TalkerListener* listener)
{
    SDK_LOG("ZAVireZER_AudioTalk::setTalkerListener.");
    m_inside->listener().set(listener);
}

ZAVireZER_TalkerListener* ZAVireZER_AudioTalk::getTalkerListener()
{
    SDK_LOG("ZAVireZER_AudioTalk::getTalkerListener.");
    return m_inside->listener().get();
}

int ZAVireZER_AudioTalk::playTalk(const char* token, const char* deviceId)
{
    SDK_LOG("ZAVireZER_AudioTalk::playTalk.");
    return m_inside->playTalk(token, deviceId);
}

int ZAVireZER_AudioTalk::stopTalk()
{
    SDK_LOG("ZAVireZER_AudioTalk::stopTalk.");
    m_inside->stopTalk();
    return kOk;
}
