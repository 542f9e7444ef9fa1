/*
 * Holds the current RTSP stream and replaces, steers or closes it. The mutex guards only the
 * pointer: steering calls work on a copy, and a replaced stream is stopped after the lock is
 * released. A start that fails clears the slot again.
 */
#include "playercomponent/obtainer/RTSPClient.h"

#include "playercomponent/Result.h"
#include "playercomponent/log/Log.h"

namespace Zarvo::QMCommon {

namespace {

constexpr const char* kTag = "RTSPClient";
constexpr float kWhereItStands = -1;

} // namespace

RTSPClient::~RTSPClient()
{
    // The destructor may run on any thread, so it must not wait for callbacks as stop() does.
    if (m_stream)
        m_stream->stopSoon();
}

int RTSPClient::getStream(const CRTSPCamera& camera, std::weak_ptr<CObtainerListener> listener)
{
    const auto opened = std::make_shared<CRtspStream>(m_mode, camera.startTime, std::move(listener));
    // Entered before the start, so that other threads can already reach the stream while it
    // connects; the earlier one is stopped first.
    replaceStream(opened);
    if (opened->start(camera.address))
        return kSucceeded;
    replaceStream(nullptr);
    return kFailed;
}

int RTSPClient::pauseStream()
{
    KIT_LOG(Debug, kTag, "pauseStream\r\n");
    const auto running = stream();
    if (running)
        running->pause();
    return resultOf(running != nullptr);
}

int RTSPClient::resumeStream()
{
    KIT_LOG(Debug, kTag, "resumeStream\r\n");
    return playFrom(kWhereItStands);
}

int RTSPClient::seekStream(int seconds)
{
    KIT_LOG(Debug, kTag, "seekStream\r\n");
    return playFrom(static_cast<float>(seconds));
}

int RTSPClient::closeStream()
{
    KIT_LOG(Debug, kTag, "closeStream\r\n");
    replaceStream(nullptr);
    return kSucceeded;
}

std::shared_ptr<CRtspStream> RTSPClient::stream() const
{
    const std::lock_guard lock(m_mutex);
    return m_stream;
}

void RTSPClient::replaceStream(std::shared_ptr<CRtspStream> stream)
{
    {
        const std::lock_guard lock(m_mutex);
        m_stream.swap(stream);
    }
    // After the swap the parameter holds the former stream. Stopping it under the lock could
    // deadlock with a callback that calls this client.
    if (stream)
        stream->stop();
}

int RTSPClient::playFrom(float start)
{
    // Without a stream this does nothing and still reports success, unlike pauseStream().
    if (const auto running = stream())
        running->play(start);
    return kSucceeded;
}

} // namespace Zarvo::QMCommon
