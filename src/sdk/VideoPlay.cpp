/*
 * Forwards the application's player calls to an inner object held by a shared pointer. Each call
 * copies that pointer under one process-wide mutex and then works without the lock, so the inner
 * object lives until the call ends even if it is replaced meanwhile. Until initVideoPlay has
 * stored the first inner object, calls answer kError or null, or do nothing. A repeated
 * initVideoPlay shuts the earlier inner object down and puts a new one in its place.
 */
#include "zavirezer/VideoPlay.h"

#include "infra/Immortal.h"
#include "sdk/VideoPlayInside.h"

#include <utility>

using namespace Zarvo;

namespace {

using Inside = ZAVireZER_VideoPlay_Inside;

/// Guards every object's pointer, which a listener may replace while another thread makes a call.
struct PointerMutex : std::mutex {};

// The lock covers only the copying. Holding it during the call itself would block every other
// player in the process.
std::shared_ptr<Inside> share(const std::shared_ptr<Inside>& pointer)
{
    const std::lock_guard lock(Infra::immortal<PointerMutex>());
    return pointer;
}

// Hands the earlier pointer back, so that if it is the last reference, the inner object is
// destroyed in the caller and not under the lock.
std::shared_ptr<Inside> replace(std::shared_ptr<Inside>& pointer, std::shared_ptr<Inside> inside)
{
    const std::lock_guard lock(Infra::immortal<PointerMutex>());
    return std::exchange(pointer, std::move(inside));
}

std::shared_ptr<Inside> enter(const char* name, const std::shared_ptr<Inside>& pointer)
{
    SDK_LOG("ZAVireZER_VideoPlay::%s.", name);
    return share(pointer);
}

// Runs a member function of the inner object and gives its result; pause() before any
// initVideoPlay gives -1. `inside` keeps the object alive until the function returns.
template <class Operation, class... Arguments>
int call(const char* name, const std::shared_ptr<Inside>& pointer, Operation operation, Arguments... arguments)
{
    const auto inside = enter(name, pointer);
    return inside ? std::invoke(operation, *inside, arguments...) : Sdk::kError;
}

} // namespace

ZAVireZER_VideoPlay::ZAVireZER_VideoPlay() = default;

ZAVireZER_VideoPlay::~ZAVireZER_VideoPlay()
{
    uninitVideoPlay();
}

int ZAVireZER_VideoPlay::initVideoPlay(int index, void* hWnd)
{
    SDK_LOG("ZAVireZER_VideoPlay::initVideoPlay.");
    const auto earlier = share(m_inside);
    if (earlier)
        earlier->uninitVideoPlay();
    // The new object is given the earlier one's address. `earlier` holds a reference until this
    // method ends, so the address stays valid throughout.
    const auto inside = std::make_shared<Inside>(earlier.get());
    // The new object is stored below whatever this result is, so the listener and later calls go
    // to it even after a failure.
    const int result = inside->initVideoPlay(index, hWnd);
    // Another thread may have initialised the object meanwhile.
    if (const auto replaced = replace(m_inside, inside); replaced != earlier)
        replaced->uninitVideoPlay();
    return result;
}

void ZAVireZER_VideoPlay::uninitVideoPlay()
{
    // The emptied shell stays: when a listener has ended its own player, the destructor must still wait for that call.
    if (const auto inside = enter(__func__, m_inside))
        inside->uninitVideoPlay();
}

void ZAVireZER_VideoPlay::setPlayerListener(ZAVireZER_PlayerListener* listener)
{
    if (const auto inside = enter(__func__, m_inside))
        inside->setPlayerListener(listener);
}

ZAVireZER_PlayerListener* ZAVireZER_VideoPlay::getPlayerListener()
{
    const auto inside = enter(__func__, m_inside);
    return inside ? inside->getPlayerListener() : nullptr;
}

int ZAVireZER_VideoPlay::playRtspReal(const char* token, const char* deviceId, int channel, int streamType)
{
    // __func__ has to be written in each method, as inside `call` it would name `call` itself.
    return call(__func__, m_inside, &Inside::playRtspReal, token, deviceId, channel, streamType);
}

int ZAVireZER_VideoPlay::playRtspPlaybackByFileName(const char* token, const char* deviceId, const char* fileName)
{
    return call(__func__, m_inside, &Inside::playRtspPlaybackByFileName, token, deviceId, fileName);
}

int ZAVireZER_VideoPlay::playRtspPlaybackByUtcTime(const char* token, const char* deviceId, int channel, long beginTime,
                                                   long endTime)
{
    return call(__func__, m_inside, &Inside::playRtspPlaybackByUtcTime, token, deviceId, channel, beginTime, endTime);
}

int ZAVireZER_VideoPlay::playCloud(const char* token, const char* deviceId, long long recordId)
{
    return call(__func__, m_inside, &Inside::playCloud, token, deviceId, recordId);
}

int ZAVireZER_VideoPlay::playFile(const char* filePath)
{
    return call(__func__, m_inside, &Inside::playFile, filePath);
}

int ZAVireZER_VideoPlay::stopRtspReal()
{
    // The name is passed twice: once for the log line, once as the argument of Inside::stop, which
    // the four stop methods share and which thus learns which of them was called.
    return call(__func__, m_inside, &Inside::stop, __func__);
}

int ZAVireZER_VideoPlay::stopRtspPlayback()
{
    return call(__func__, m_inside, &Inside::stop, __func__);
}

int ZAVireZER_VideoPlay::stopCloud()
{
    return call(__func__, m_inside, &Inside::stop, __func__);
}

int ZAVireZER_VideoPlay::stopFile()
{
    return call(__func__, m_inside, &Inside::stop, __func__);
}

int ZAVireZER_VideoPlay::pause()
{
    return call(__func__, m_inside, &Inside::pause);
}

int ZAVireZER_VideoPlay::resume()
{
    return call(__func__, m_inside, &Inside::resume);
}

int ZAVireZER_VideoPlay::seek(long seekTime)
{
    return call(__func__, m_inside, &Inside::seek, seekTime);
}

int ZAVireZER_VideoPlay::playAudio()
{
    return call(__func__, m_inside, &Inside::playAudio);
}

int ZAVireZER_VideoPlay::stopAudio()
{
    return call(__func__, m_inside, &Inside::stopAudio);
}

int ZAVireZER_VideoPlay::snapShot(const char* picturePath)
{
    return call(__func__, m_inside, &Inside::snapShot, picturePath);
}

int ZAVireZER_VideoPlay::startRecord(const char* recordPath)
{
    // `call` copies the pointer, not the text, so the path must stay valid until this call
    // returns.
    return call(__func__, m_inside, &Inside::startRecord, recordPath);
}

int ZAVireZER_VideoPlay::stopRecord()
{
    return call(__func__, m_inside, &Inside::stopRecord);
}
