/*
 * Writes the data a port hands out to a recorder. startRecordWithKey opens a recorder and only
 * then publishes it in m_recorder, from where onDecodedData feeds it on the library's thread. A
 * recording ends in stopRecordInside, on request or after a failed write. m_recorderLock guards
 * just the pointer, not the recorder's work.
 */
#include "playercomponent/log/Log.h"
#include "playercomponent/player/Player.h"
#include "playercomponent/task/TaskThreadPool.h"

namespace Zarvo::QMCommon {

int Player::startRecord(const char* path, RecorderType type)
{
    return startRecordWithKey(path, type, {});
}

int Player::startRecordWithKey(const char* path, RecorderType type, std::string_view aesKey)
{
    // Held until the recorder is published, so that detachWindow cannot slip in after the port
    // check and leave a recording running without a port.
    const std::lock_guard portLock(m_portLock);
    std::shared_ptr<Record::IRecorder> started = Record::createRecorder(type);
    if (!path || !started || activePort() == Play::kNoPort)
        return kFailed;
    // From here the old recording is finished, even if the new one then fails to start.
    stopRecord();
    if (!started->startRecord(path) || (!aesKey.empty() && !started->setKey(aesKey)))
        return kFailed;

    const std::lock_guard lock(m_recorderLock);
    m_recorder = std::move(started);
    return kSucceeded;
}

int Player::setRecordKey(std::string_view aesKey)
{
    const auto running = recorder();
    return resultOf(running && running->setKey(aesKey));
}

int Player::stopRecord()
{
    return stopRecordInside(recorder(), RecordEnd::Stopped);
}

std::shared_ptr<Record::IRecorder> Player::recorder() const
{
    const std::lock_guard lock(m_recorderLock);
    return m_recorder;
}

void Player::onDecodedData(int port, const uint8_t* data, int length, void* user)
{
    const auto player = playerOf(port, user);
    const auto running = player ? player->recorder() : nullptr;
    if (running && !running->recordData({data, static_cast<size_t>(length)}))
        player->stopRecordInside(running, RecordEnd::WriteFailed);
}

int Player::stopRecordInside(const std::shared_ptr<Record::IRecorder>& recorder, RecordEnd end)
{
    {
        const std::lock_guard lock(m_recorderLock);
        // A stop and a failed write may arrive together. Only the one that still finds its
        // recorder here goes on, so it is closed and reported once.
        if (!recorder || recorder != m_recorder)
            return kFailed;
        m_recorder.reset();
    }
    const bool completed = recorder->stopRecord();
    if (const auto listener = getListener()) {
        KIT_LOG(Debug, kTag, "listener->onRecordStop, %s\r\n", describe().c_str());
        // detachWindow gets here holding m_portLock, so the listener must not be called directly.
        runOnWorker(m_camera->getSource(), [listener, end] { listener->onRecordStop(static_cast<int>(end)); });
    }
    return resultOf(completed);
}

} // namespace Zarvo::QMCommon
