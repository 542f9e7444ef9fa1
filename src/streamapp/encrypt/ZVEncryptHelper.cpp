#include "streamapp/encrypt/ZVEncryptHelper.h"

#include "infra/Immortal.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {
namespace {

int refuseSize(size_t needed, size_t room)
{
    STREAM_LOG_STATIC(Error, "lower tek buffer size, need:%zu actual:%zu\n", needed, room);
    return -1;
}

} // namespace

ZVEncryptHelper& ZVEncryptHelper::instance()
{
    return Infra::immortal<ZVEncryptHelper>();
}

int ZVEncryptHelper::setTek(const std::string& sourceId, ByteView tek)
{
    if (tek.empty() || tek.size() > kMaxTekLength)
        return refuseSize(tek.size(), kMaxTekLength);
    const std::lock_guard lock(m_mutex);
    m_teks[sourceId] = copyOf(tek);
    return 0;
}

int ZVEncryptHelper::getTek(const std::string& sourceId, MutableByteView buffer, size_t& length)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_teks.find(sourceId);
    if (entry == m_teks.end()) {
        STREAM_LOG(Error, "can find srcid:%s for encrypt helper!\n", maskSecrets(sourceId).c_str());
        return -1;
    }
    const Bytes& tek = entry->second;
    if (tek.size() > buffer.size())
        return refuseSize(tek.size(), buffer.size());
    std::ranges::copy(tek, buffer.begin());
    length = tek.size();
    return 0;
}

} // namespace Zarvo::StreamApp
