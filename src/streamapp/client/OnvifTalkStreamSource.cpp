/*
 * Passes talk frames from the application to the procedure that a media session gave to `start`.
 * `init` only announces the stored description, so `setStreamInfo` has to come before it.
 */
#include "streamapp/client/OnvifTalkStreamSource.h"

#include "mediabase/Zvav.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

void COnvifTalkStreamSource::setStreamInfo(const StreamSvr::StreamEventInfo& info)
{
    const std::lock_guard lock(m_mutex);
    m_info = info;
}

void COnvifTalkStreamSource::putFrame(int mediaIndex, StreamSvr::CMediaFrame frame)
{
    const std::lock_guard lock(m_mutex);
    if (!m_frameProc)
        return;
    if (const auto header = MediaBase::parseZVAVHeader(frame.bytes())) {
        // Adds the forward distance modulo 65536: from 65530, a header time of 4 adds 10 and gives
        // 65540.
        m_timeMs += static_cast<uint16_t>(header->timestamp - m_timeMs);
        frame.setTimestamp(m_timeMs);
    }
    // Runs under the lock, so the procedure must not call back into this source.
    m_frameProc(mediaIndex, frame);
}

int COnvifTalkStreamSource::init(const StreamSvr::StreamEventProc& eventProc)
{
    if (!eventProc) {
        STREAM_LOG(Error, "init onvif talk source failed,invalid parameter\n");
        return -1;
    }
    std::unique_lock lock(m_mutex);
    // Copied and unlocked first, so that the event procedure may call this source without a
    // deadlock.
    StreamSvr::StreamEventInfo info = m_info;
    lock.unlock();
    eventProc(StreamSvr::streamEventInitSdpSuccess, &info);
    return 0;
}

int COnvifTalkStreamSource::start(const StreamSvr::DataProc& frameProc)
{
    if (!frameProc) {
        STREAM_LOG(Error, "start onvif talk source failed, invalid parameter\n");
        return -1;
    }
    const std::lock_guard lock(m_mutex);
    m_frameProc = frameProc;
    return 0;
}

void COnvifTalkStreamSource::stop()
{
    const std::lock_guard lock(m_mutex);
    m_frameProc = {};
}

} // namespace Zarvo::StreamApp
