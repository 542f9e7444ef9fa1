#include "sdk/VideoPlayInside.h"

#include "sdk/Descriptions.h"

using namespace Zarvo;
using namespace Zarvo::Sdk;

#define PLAY_LOG(format, ...) SDK_LOG("ZAVireZER_VideoPlay_Inside::" format __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr int kPlayParam = 500;

void logManagerCall(const char* operation, const char* managerCall)
{
    PLAY_LOG("%s WinPlayerManager::%s.", operation, managerCall);
}

} // namespace

ZAVireZER_VideoPlay_Inside::ZAVireZER_VideoPlay_Inside(const ZAVireZER_VideoPlay_Inside* earlier)
    : m_listener(earlier ? earlier->m_listener : std::make_shared<ListenerSlot>())
{
    m_listener->set(nullptr);
}

ZAVireZER_VideoPlay_Inside::~ZAVireZER_VideoPlay_Inside()
{
    m_manager.close();
    SDK_LOG("ZAVireZER_VideoPlay_Inside destroyed.");
}

int ZAVireZER_VideoPlay_Inside::initVideoPlay(int index, void* hWnd)
{
    PLAY_LOG("initVideoPlay.");
    if (!hWnd) {
        PLAY_LOG("initVideoPlay param hWnd = NULL!!!");
        return kError;
    }
    m_index = index;
    m_window = hWnd;
    logManagerCall(__func__, "setWinPlayerListener");
    m_manager.setWinPlayerListener(this);
    m_isOpen = true;
    return kOk;
}

void ZAVireZER_VideoPlay_Inside::uninitVideoPlay()
{
    if (m_isOpen.exchange(false))
        PLAY_LOG("uninitVideoPlay.");
    {
        const std::lock_guard lock(m_startMutex);
        ++m_latestTicket;
    }
    m_manager.close();
    m_listener->waitForRunningCall();
}

void ZAVireZER_VideoPlay_Inside::setPlayerListener(ZAVireZER_PlayerListener* listener)
{
    PLAY_LOG("setPlayerListener.");
    if (m_isOpen)
        m_listener->set(listener);
    else
        m_listener->waitForRunningCall();
}

ZAVireZER_PlayerListener* ZAVireZER_VideoPlay_Inside::getPlayerListener() const
{
    PLAY_LOG("getPlayerListener.");
    return m_isOpen ? m_listener->get() : nullptr;
}

int ZAVireZER_VideoPlay_Inside::playRtspReal(const char* token, const char* deviceId, int channel, int streamType)
{
    if (!enterPlay(__func__, token && deviceId))
        return kError;
    Order order = newOrder("doPlayRtspReal", token, deviceId, describeLiveStream);
    return OpenApiThread::start(std::make_unique<RtspRealThread>(std::move(order), channel, streamType));
}

int ZAVireZER_VideoPlay_Inside::playRtspPlaybackByFileName(const char* token, const char* deviceId,
                                                           const char* fileName)
{
    if (!enterPlay(__func__, token && deviceId && fileName))
        return kError;
    Order order = newOrder("doPlayRtspPlaybackByFileName", token, deviceId, describeDeviceRecording);
    return OpenApiThread::start(std::make_unique<PlayBackByFileNameThread>(std::move(order), fileName));
}

int ZAVireZER_VideoPlay_Inside::playRtspPlaybackByUtcTime(const char* token, const char* deviceId, int channel,
                                                          long beginTime, long endTime)
{
    if (!enterPlay(__func__, token && deviceId))
        return kError;
    Order order = newOrder("doPlayRtspPlaybackByUtcTime", token, deviceId, describeDeviceRecording);
    return OpenApiThread::start(
        std::make_unique<PlayBackByUtcTimeThread>(std::move(order), channel, beginTime, endTime));
}

int ZAVireZER_VideoPlay_Inside::playCloud(const char* token, const char* deviceId, long long recordId)
{
    if (!enterPlay(__func__, token && deviceId))
        return kError;
    Order order = newOrder("doPlayCloud", token, deviceId, describeCloudRecording);
    return OpenApiThread::start(std::make_unique<CloudThread>(std::move(order), recordId));
}

int ZAVireZER_VideoPlay_Inside::playFile(const char* filePath)
{
    if (!enterPlay(__func__, filePath != nullptr))
        return kError;
    doPlay(__func__, ++m_latestTicket, describeFile(filePath));
    return kOk;
}

int ZAVireZER_VideoPlay_Inside::stop(const char* operation)
{
    return control(operation, "stopAsync", [this] {
        const std::lock_guard lock(m_startMutex);
        ++m_latestTicket;
        m_manager.stopAsync();
    });
}

int ZAVireZER_VideoPlay_Inside::pause()
{
    return steer(
        __func__, "pauseAsync", [this] { m_manager.pauseAsync(); }, [this] { m_held.paused = true; });
}

int ZAVireZER_VideoPlay_Inside::resume()
{
    return steer(
        __func__, "resumeAsync", [this] { m_manager.resumeAsync(); }, [this] { m_held.paused = false; });
}

int ZAVireZER_VideoPlay_Inside::seek(long seekTime)
{
    return steer(
        __func__, "seekAsync", [&] { m_manager.seekAsync(seekTime); },
        [&] { m_held = {.seekTo = seekTime, .paused = false}; });
}

int ZAVireZER_VideoPlay_Inside::playAudio()
{
    return command(__func__, "playAudio", [this] { return m_manager.playAudio(); });
}

int ZAVireZER_VideoPlay_Inside::stopAudio()
{
    return command(__func__, "stopAudio", [this] { return m_manager.stopAudio(); });
}

int ZAVireZER_VideoPlay_Inside::snapShot(const char* picturePath)
{
    return command(__func__, "snapPic", [&] { return m_manager.snapPic(picturePath); });
}

int ZAVireZER_VideoPlay_Inside::startRecord(const char* recordPath)
{
    return command(__func__, "startRecord",
                   [&] { return m_manager.startRecord(recordPath, QMCommon::RecorderType::Mp4); });
}

int ZAVireZER_VideoPlay_Inside::stopRecord()
{
    return command(__func__, "stopRecord", [this] { return m_manager.stopRecord(); });
}

bool ZAVireZER_VideoPlay_Inside::enter(const char* operation) const
{
    PLAY_LOG("%s.", operation);
    if (m_isOpen)
        return true;
    PLAY_LOG("%s m_WinPlayerManager = NULL!!!", operation);
    return false;
}

bool ZAVireZER_VideoPlay_Inside::enterPlay(const char* operation, bool argumentsGiven) const
{
    if (!enter(operation))
        return false;
    if (!argumentsGiven)
        PLAY_LOG("%s param error!!!", operation);
    return argumentsGiven;
}

/// An operation whose outcome goes to the listener.
int ZAVireZER_VideoPlay_Inside::control(const char* operation, const char* managerCall,
                                        const std::function<void()>& call)
{
    if (!enter(operation))
        return kError;
    logManagerCall(operation, managerCall);
    call();
    return kOk;
}

int ZAVireZER_VideoPlay_Inside::steer(const char* operation, const char* managerCall, const std::function<void()>& call,
                                      const std::function<void()>& hold)
{
    return control(operation, managerCall, [&] {
        const std::lock_guard lock(m_startMutex);
        // A play that replaces another leaves that one on show until its own player is made: both are steered.
        call();
        if (m_waitingTicket != 0 && m_waitingTicket == m_latestTicket) {
            PLAY_LOG("%s held until the play has its player.", operation);
            hold();
        }
    });
}

/// Under m_startMutex, once the waiting play's player has been asked to play. Its tasks run in turn on one worker, and
/// the stream client holds them until its own set-up is done.
void ZAVireZER_VideoPlay_Inside::applyHeldCalls()
{
    const HeldCalls held = std::exchange(m_held, {});
    m_waitingTicket = 0;
    if (held.seekTo) {
        logManagerCall("seek", "seekAsync");
        m_manager.seekAsync(*held.seekTo);
    }
    if (held.paused) {
        logManagerCall("pause", "pauseAsync");
        m_manager.pauseAsync();
    }
}

/// An operation that the manager answers at once.
int ZAVireZER_VideoPlay_Inside::command(const char* operation, const char* managerCall,
                                        const std::function<int()>& call)
{
    if (!enter(operation))
        return kError;
    logManagerCall(operation, managerCall);
    if (call() == QMCommon::kSucceeded)
        return kOk;
    PLAY_LOG("%s WinPlayerManager::%s failed!!!", operation, managerCall);
    return kError;
}

/// Cancels every earlier order. The worker keeps this object alive.
Order ZAVireZER_VideoPlay_Inside::newOrder(const char* operation, const char* token, const char* deviceId,
                                           Describe describe)
{
    const Ticket ticket = [&] {
        const std::lock_guard lock(m_startMutex);
        m_held = {};
        m_waitingTicket = ++m_latestTicket;
        return m_waitingTicket;
    }();
    const auto self = shared_from_this();
    return {
        .token = token,
        .deviceId = deviceId,
        .isWanted = [=] { return self->m_latestTicket == ticket; },
        .fail = [=](const std::string& step, const std::string& code) { self->reportFailure(ticket, step, code); },
        .succeed = [=](const Source& source) { self->doPlay(operation, ticket, describe(source)); },
    };
}

void ZAVireZER_VideoPlay_Inside::doPlay(const char* operation, Ticket ticket, const std::string& description)
{
    const std::lock_guard lock(m_startMutex);
    if (ticket != m_latestTicket || !enter(operation))
        return;
    logManagerCall(operation, "setPlayParam");
    m_manager.setPlayParam(kPlayParam);
    logManagerCall(operation, "createPlayer");
    m_manager.createPlayer(description);
    logManagerCall(operation, "setView");
    m_manager.setView(m_window);
    logManagerCall(operation, "playAsync");
    m_manager.playAsync();
    if (ticket == m_waitingTicket)
        applyHeldCalls();
}

void ZAVireZER_VideoPlay_Inside::reportFailure(Ticket ticket, const std::string& step, const std::string& code)
{
    {
        const std::lock_guard lock(m_startMutex);
        if (ticket == m_waitingTicket)
            m_waitingTicket = 0;
    }
    const auto report = [=, this](ZAVireZER_PlayerListener& listener) {
        if (ticket != m_latestTicket)
            return;
        SDK_LOG("%s onPlayerResult[index = %d, code = %s, resultSource = %d].", step.c_str(), m_index, code.c_str(),
                kZAVireZER_OpenApiSource);
        listener.onPlayerResult(m_index, code, kZAVireZER_OpenApiSource);
    };
    m_manager.post([this, report] { notify(report); });
}

// The listener may destroy this object, so calling it is the last thing that each of these does.

void ZAVireZER_VideoPlay_Inside::onPlayerResult(int code, int resultSource)
{
    PLAY_LOG("onPlayerResult[code = %d, resultSource = %d].", code, resultSource);
    notify([=, index = m_index](ZAVireZER_PlayerListener& listener) {
        PLAY_LOG("onPlayerResult ZAVireZER_PlayerListener::onPlayerResult[index = %d, code = %d, resultSource = %d].",
                 index, code, resultSource);
        listener.onPlayerResult(index, std::to_string(code), resultSource);
    });
}

void ZAVireZER_VideoPlay_Inside::onResolutionChanged(int width, int height)
{
    PLAY_LOG("onResolutionChanged[width = %d, height = %d].", width, height);
    notify([=, index = m_index](ZAVireZER_PlayerListener& listener) {
        PLAY_LOG("onResolutionChanged "
                 "ZAVireZER_PlayerListener::onResolutionChanged[index = %d, width = %d, height = %d].",
                 index, width, height);
        listener.onResolutionChanged(index, width, height);
    });
}

void ZAVireZER_VideoPlay_Inside::onFrameLost()
{
    PLAY_LOG("onFrameLost.");
}

void ZAVireZER_VideoPlay_Inside::onPlayBegan()
{
    forward(__func__, &ZAVireZER_PlayerListener::onPlayBegan);
}

void ZAVireZER_VideoPlay_Inside::onRecordStop(int error)
{
    PLAY_LOG("onRecordStop[error = %d].", error);
}

void ZAVireZER_VideoPlay_Inside::onReceiveData(int length)
{
    notify([=, this](ZAVireZER_PlayerListener& listener) { listener.onReceiveData(m_index, length); });
}

void ZAVireZER_VideoPlay_Inside::onPlayFinished()
{
    forward(__func__, &ZAVireZER_PlayerListener::onPlayFinished);
}

void ZAVireZER_VideoPlay_Inside::onFileTime(int beginTime, int endTime)
{
    PLAY_LOG("onFileTime[beginTime = %d, endTime = %d].", beginTime, endTime);
}

void ZAVireZER_VideoPlay_Inside::onPlayTime(int time)
{
    notify([=, this](ZAVireZER_PlayerListener& listener) { listener.onPlayTime(m_index, time); });
}

void ZAVireZER_VideoPlay_Inside::onNetworkDisconnected()
{
    PLAY_LOG("onNetworkDisconnected.");
}

void ZAVireZER_VideoPlay_Inside::onBadFile()
{
    forward(__func__, &ZAVireZER_PlayerListener::onBadFile);
}

void ZAVireZER_VideoPlay_Inside::forward(const char* name, void (ZAVireZER_PlayerListener::*event)(int))
{
    PLAY_LOG("%s.", name);
    notify([=, index = m_index](ZAVireZER_PlayerListener& listener) {
        PLAY_LOG("%s ZAVireZER_PlayerListener::%s[index = %d].", name, name, index);
        (listener.*event)(index);
    });
}

void ZAVireZER_VideoPlay_Inside::notify(std::function<void(ZAVireZER_PlayerListener&)> event)
{
    // The event may have to wait behind a call of the earlier object, and this one may end meanwhile.
    m_listener->notify([weakSelf = weak_from_this(), event = std::move(event)](ZAVireZER_PlayerListener& listener) {
        if (const auto self = weakSelf.lock(); self && self->m_isOpen)
            event(listener);
    });
}
