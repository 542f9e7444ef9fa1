/*
 * Runs one RTSP session from creating the handle to destroying it. start() opens the connection;
 * the client then reports "ready" through onState, which sets up the media and begins playing.
 * Callbacks find the object through a token and reach the listener only while the stream is not
 * stopped. The mutex guards the handle, while the atomic flag silences callbacks without needing
 * the lock.
 */
#include "playercomponent/obtainer/RtspStream.h"

#include "playercomponent/StreamingStack.h"
#include "playercomponent/log/Log.h"
#include "playercomponent/task/TaskThreadPool.h"

#include <utility>

namespace Zarvo::QMCommon {

using namespace StreamApp;

namespace {

StreamClientEncryptInfo encryptInfoFor(const std::string& psk)
{
    StreamClientEncryptInfo info = {.encryptLevel = 2, .zvEncryptAlg = 0, .keyExchangeType = 0};
    // One byte is left for the final zero, which the initialiser has already put there; a longer
    // key is cut, and pskLen is the length copied.
    info.pskLen = static_cast<int32_t>(psk.copy(info.psk, sizeof info.psk - 1));
    return info;
}

bool isAudio(StreamClientHandle handle, int index)
{
    int kindAndDirection[2] = {};
    return stream_client_get_media_info(handle, index, kindAndDirection) == 0 &&
           kindAndDirection[0] == streamClientAudio;
}

} // namespace

CRtspStream::CRtspStream(StreamClientMode mode, float startTime, std::weak_ptr<CObtainerListener> listener)
    : m_mode(mode), m_startTime(startTime), m_listener(std::move(listener))
{
    startStreamingStack();
}

bool CRtspStream::start(const RtspAddress& address)
{
    const bool started = open(address);
    // A failed start may leave a handle behind. Its release goes to a worker, because stop() waits
    // for callbacks.
    if (!started)
        stopSoon();
    return started;
}

bool CRtspStream::open(const RtspAddress& address)
{
    StreamClientStartInfo info = {.transport = streamClientTcpZvavOverRtp, .play = {.start = m_startTime}};
    // An address as long as the buffer is refused too, since the copy below adds no final zero and
    // relies on a zeroed byte remaining.
    if (address.url.size() >= sizeof info.url) {
        KIT_LOG(Error, logTag(), "the address is too long\r\n");
        return false;
    }
    address.url.copy(info.url, address.url.size());

    // Held from this check to the start. stop() sets its flag before it takes the lock, so either
    // the flag is seen here or stop() finds the finished handle.
    const std::lock_guard lock(m_mutex);
    if (m_stopped || isShutDown())
        return false;
    const StreamClientCallbacks callbacks = {&onData, &onState, m_mode};
    // The client gets a token instead of a plain pointer, so a late callback finds either a live
    // stream or nothing.
    m_handle = stream_client_create(&callbacks, m_token.bind(weak_from_this()));
    if (!m_handle)
        return false;

    stream_client_set_user_agent(m_handle, "Rtsp Client/2.0 KRVB");
    if (address.isEncrypt) {
        const StreamClientEncryptInfo encryption = encryptInfoFor(address.psk);
        stream_client_set_encrypt_info(m_handle, &encryption, sizeof encryption);
    }
    // A local address is the near end of a tunnel to the device.
    if (address.url.find("127.0.0.1") != std::string::npos) {
        KIT_LOG(Debug, logTag(), "set_connectInfo start !\r\n");
        stream_client_set_connect_type(m_handle, "p2p");
        info.transport = streamClientTcp;
    }
    return stream_client_start(m_handle, &info) >= 0;
}

void CRtspStream::play(float start)
{
    const StreamClientPlayInfo info = {.start = start};
    const std::lock_guard lock(m_mutex);
    if (m_handle)
        stream_client_play(m_handle, &info);
}

void CRtspStream::pause()
{
    const std::lock_guard lock(m_mutex);
    if (m_handle)
        stream_client_pause(m_handle);
}

void CRtspStream::send(ByteView frame)
{
    const std::lock_guard lock(m_mutex);
    if (m_handle && !m_stopped)
        stream_client_send_data(m_handle, frame.data(), static_cast<int>(frame.size()));
}

void CRtspStream::stop()
{
    m_stopped = true;
    // The handle is taken out under the lock but stopped outside it: a running callback may itself
    // need the mutex, in setupStream() or play(), and the stop waits for that callback. A second
    // call finds no handle and does nothing.
    std::unique_lock lock(m_mutex);
    const StreamClientHandle handle = std::exchange(m_handle, nullptr);
    lock.unlock();
    if (handle) {
        stream_client_stop(handle);
        stream_client_destroy(handle);
    }
}

void CRtspStream::stopSoon()
{
    m_stopped = true;
    // The captured pointer keeps the stream alive until the worker has stopped it, so the object
    // must be owned by a shared_ptr.
    runDeferred([self = shared_from_this()] { self->stop(); });
}

int CRtspStream::onData(const char* data, int length, void* user)
{
    // Both pointers are held for the whole call, so neither stream nor listener can vanish while
    // data is delivered.
    const auto stream = TCallbackToken<CRtspStream>::find(user);
    if (const auto listener = stream ? stream->listener() : nullptr)
        listener->onData(asBytes(std::string_view(data, length)));
    return 0;
}

void CRtspStream::onState(int code, void* user)
{
    const auto stream = TCallbackToken<CRtspStream>::find(user);
    const auto listener = stream ? stream->listener() : nullptr;
    if (!listener)
        return;
    KIT_LOG(Debug, stream->logTag(), stream->isTalk() ? "onState: %d\r\n" : "state_procc state = %d\r\n", code);
    if (code != streamClientReady) {
        listener->onMessage(code);
        return;
    }
    // Setup comes before play, and each takes the mutex for itself; holding it across both would
    // deadlock, as it is not recursive.
    stream->setupStream();
    KIT_LOG(Debug, stream->logTag(), "stream_play\r\n");
    stream->play(stream->m_startTime);
}

void CRtspStream::setupStream()
{
    KIT_LOG(Debug, logTag(), "setupStream\r\n");
    const std::lock_guard lock(m_mutex);
    // A stream stopped in the meantime has no handle, and a count of 0 skips the loop.
    const int count = m_handle ? stream_client_get_media_count(m_handle) : 0;
    for (int index = 0; index < count; ++index) {
        if (!isTalk() || isAudio(m_handle, index))
            stream_client_setup_media(m_handle, index);
    }
}

std::shared_ptr<CObtainerListener> CRtspStream::listener() const
{
    return m_stopped ? nullptr : m_listener.lock();
}

} // namespace Zarvo::QMCommon
