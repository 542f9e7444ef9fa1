#include "playercomponent/talker/RTSPTalker.h"

namespace Zarvo::QMCommon {

RTSPTalker::RTSPTalker(RtspAddress address, const TalkAudioFormat& format, int packType)
    : Talker(format, packType), m_address(std::move(address))
{
}

RTSPTalker::~RTSPTalker()
{
    stopTalk();
}

int RTSPTalker::getStream()
{
    m_canSend = false;
    {
        const std::lock_guard lock(m_streamLock);
        m_stream = std::make_shared<CRtspStream>(StreamApp::streamClientTalk, 0, weak_from_this());
    }
    return resultOf(stream()->start(m_address));
}

void RTSPTalker::closeStream()
{
    m_canSend = false;
    stream()->stopSoon();
}

int RTSPTalker::sendData(ByteView frame)
{
    if (!m_canSend || frame.empty())
        return kFailed;
    stream()->send(frame);
    return kSucceeded;
}

void RTSPTalker::onMessage(int code)
{
    const bool hasStarted = code == StreamApp::streamClientPlaying;
    if (hasStarted)
        m_canSend = true;
    const auto target = listener();
    if (!target)
        return;
    if (hasStarted)
        target->onTalkStarted();
    target->onTalkResult(code, 0);
}

std::shared_ptr<CRtspStream> RTSPTalker::stream()
{
    const std::lock_guard lock(m_streamLock);
    return m_stream;
}

} // namespace Zarvo::QMCommon
