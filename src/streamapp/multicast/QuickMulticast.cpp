#include "streamapp/multicast/QuickMulticast.h"

#include "infra/Immortal.h"
#include "infra/component/Component.h"
#include "netframework/Q7Daemon.h"
#include "streamapp/ComponentFactory.h"
#include "streamapp/config/ConfigItems.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/util/LogPrinter.h"

#include <json/value.h>

namespace Zarvo::StreamApp {

using namespace NetFramework;
using enum UdpMediaType;

namespace {

constexpr int kFirstLocalPort = 20000;
constexpr int kLastLocalPort = 39999;
constexpr std::string_view kSessionSdp = "v=0\r\n";

std::atomic<bool> tracing = false;

// Help: "debug print switch (0 off, not 0 on)"
[[maybe_unused]] const int kCommandAdded =
    CQ7Daemon::AddCommand([](int on) { tracing = on != 0; }, "QuickMulticastDebug",
                          "\xB5\xF7\xCA\xD4\xB4\xF2\xD3\xA1\xBF\xAA\xB9\xD8(0\xB9\xD8\xB1\xD5,\xB7\xC7"
                          "0\xB4\xF2\xBF\xAA)");

bool covers(UdpMediaType type, UdpMediaType medium)
{
    return type == Both || type == medium;
}

UdpMediaType otherMedium(UdpMediaType medium)
{
    return medium == Audio ? Video : Audio;
}

bool samePlace(const UdpAddrInfo& one, const UdpAddrInfo& other)
{
    return one.ip == other.ip && one.port == other.port;
}

std::optional<UdpMediaType> mediumOf(int frameType)
{
    using namespace StreamSvr::FrameKind;
    if (frameType == kKey || frameType == kPredicted || frameType == kBidirectional || frameType == kJpeg)
        return Video;
    return frameType == kAudio ? std::optional(Audio) : std::nullopt;
}

IUdpMediaSender* findOrMakeSender(int channel, int stream, int key2, int key3)
{
    struct Senders {
        std::mutex mutex;
        std::map<std::array<int, 4>, CQuickMulticast> byKey;
    };
    auto& senders = Infra::immortal<Senders>();
    const std::lock_guard lock(senders.mutex);
    return &senders.byKey.try_emplace({channel, stream, key2, key3}, channel, stream).first->second;
}

} // namespace

#define TRACE(...) (tracing ? (CQ7Daemon::Print(__VA_ARGS__), STREAM_LOG(Debug, __VA_ARGS__)) : (void)0)
#define LOG_HERE(level, format, ...) STREAM_LOG(level, format, __FILE_NAME__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

CQuickMulticast::CQuickMulticast(int channel, int stream) : m_channel(channel), m_stream(stream)
{
    LOG_HERE(Info, "%s :%d quickMulticast start \n");
    m_local_stream = Component::getComponentInstance<Stream::IStreamSource>(Stream::kLocalRealStream, {}, channel,
                                                                            stream, std::string_view("Zarvo3"));
    if (!m_local_stream)
        LOG_HERE(Error, "%s %d m_local_stream == NULL\n");
    get_av_info();
}

CQuickMulticast::~CQuickMulticast()
{
    stop(Both);
    if (m_configManager)
        m_configManager->detach(CEncodeConfig::kName, m_configProc, true);
    STREAM_LOG(Info, "~CQuickMulticast(), CleanOneConn\n");
}

Component::ComponentVersion CQuickMulticast::getVersion() const
{
    return {kInterfaceName, 1, 0, 0, "$Rev: 0 $", "Apr  6 2016"};
}

void CQuickMulticast::get_av_info()
{
    m_configManager = Component::getComponentInstance<Manager::IConfigManager>();
    if (!m_configManager) {
        LOG_HERE(Error, "%s:%d getComponentInstance<Manager::IConfigManager> fail\n");
        return;
    }
    m_configManager->attach(CEncodeConfig::kName, m_configProc);
    int verdict = 0;
    if (Json::Value document; m_configManager->getConfig(CEncodeConfig::kName, document))
        onEncodeConfig(document, verdict);
    else
        LOG_HERE(Error, "%s:%d getConfig Encode fail \n");
}

void CQuickMulticast::onEncodeConfig(const Json::Value& document, int& /*verdict*/)
{
    const std::lock_guard lock(m_mutex);
    m_sdp = QuickMulticastSdp::describe(ConfigValue(document), m_channel, m_stream);
    prev_send();
}

bool CQuickMulticast::start(UdpMediaType type)
{
    const std::lock_guard lock(m_runMutex);
    TRACE("quickmulticast start, m_local_stream is %s\r\n", m_local_stream ? "not NULL" : "NULL");
    if (!m_local_stream) {
        std::printf("%s:%d, _________________m_local_stream == NULL_____________\r\n", __FILE_NAME__, __LINE__);
        return true;
    }
    const bool running = m_audio_enable || m_video_enable;
    // The flags come first, or the key frame that the stream begins with could be lost.
    m_audio_enable = m_audio_enable || covers(type, Audio);
    m_video_enable = m_video_enable || covers(type, Video);
    if (!running && !m_local_stream->start(m_packetProc))
        m_audio_enable = m_video_enable = false;
    return true;
}

bool CQuickMulticast::stop(UdpMediaType type)
{
    const std::lock_guard lock(m_runMutex);
    if (!m_audio_enable && !m_video_enable) {
        STREAM_LOG(Info, "m_audio_enable == false && m_video_enable == false, not need stop!\r\n");
        return true;
    }
    m_audio_enable = m_audio_enable && !covers(type, Audio);
    m_video_enable = m_video_enable && !covers(type, Video);
    if (!m_audio_enable && !m_video_enable)
        m_local_stream->stop(m_packetProc);
    return true;
}

int CQuickMulticast::getState()
{
    const std::lock_guard lock(m_runMutex);
    if (m_audio_enable)
        return m_video_enable ? kAudioAndVideo : kAudioOnly;
    return m_video_enable ? kVideoOnly : kStopped;
}

int CQuickMulticast::addAddr(std::span<const UdpAddrInfo> list)
{
    if (list.empty()) {
        LOG_HERE(Error, "%s %d addr_info == NULL or size == 0\n");
        return -1;
    }
    STREAM_LOG(Info, "add IP:%s, port:%u!\r\n", list.front().ip.c_str(), list.front().port);
    TRACE("add IP:%s, port:%u!\r\n", list.front().ip.c_str(), list.front().port);
    const std::lock_guard lock(m_mutex);
    for (const UdpAddrInfo& destination : list)
        add(destination);
    prev_send();
    return 1;
}

int CQuickMulticast::removeAddr(std::span<const UdpAddrInfo> list)
{
    if (list.empty()) {
        LOG_HERE(Error, "%s %d addr_info == NULL or size == 0\n");
        return -1;
    }
    TRACE("remove IP:%s, port:%u!\r\n", list.front().ip.c_str(), list.front().port);
    const std::lock_guard lock(m_mutex);
    for (const UdpAddrInfo& destination : list)
        remove(&destination, Both, "CleanAddrInVec");
    return 1;
}

int CQuickMulticast::modifyAddr(const UdpAddrInfo& newInfo, const UdpAddrInfo& oldInfo)
{
    const std::lock_guard lock(m_mutex);
    if (std::ranges::none_of(m_connections, [&](const ConnInfo& each) { return samePlace(each.addr, oldInfo); })) {
        LOG_HERE(Error, "%s %d old_info not found!\n");
        return 0;
    }
    if (!samePlace(newInfo, oldInfo)) {
        remove(&oldInfo, Both, "CleanAddrInVec");
        add(newInfo);
    } else if (newInfo.type == oldInfo.type) {
        return -1;
    } else {
        // A medium that the two have in common runs on undisturbed.
        if (newInfo.type != Both)
            remove(&oldInfo, otherMedium(newInfo.type), "delAddrofType");
        if (oldInfo.type != Both)
            add({newInfo.ip, newInfo.port, newInfo.ttl, otherMedium(oldInfo.type)});
    }
    prev_send();
    return 1;
}

int CQuickMulticast::clean(UdpMediaType type)
{
    const std::lock_guard lock(m_mutex);
    remove(nullptr, type, "Clean");
    return 1;
}

void CQuickMulticast::add(const UdpAddrInfo& destination)
{
    remove(&destination, destination.type, "AdjustAddrInfo");
    for (const UdpMediaType medium : {Audio, Video}) {
        if (covers(destination.type, medium))
            m_connections.emplace_back().addr = {destination.ip, destination.port, destination.ttl, medium};
    }
}

void CQuickMulticast::remove(const UdpAddrInfo* place, UdpMediaType type, const char* caller)
{
    int index = -1;
    m_connections.remove_if([&](const ConnInfo& connection) {
        ++index;
        const bool matches = covers(type, connection.addr.type) && (!place || samePlace(connection.addr, *place));
        if (matches)
            STREAM_LOG(Info, "%s CleanOneConn [%d]\n", caller, index);
        return matches;
    });
}

void CQuickMulticast::prev_send()
{
    int index = -1;
    for (ConnInfo& connection : m_connections) {
        ++index;
        const std::string sdp = std::string(kSessionSdp) + (connection.addr.type == Video ? m_sdp.video : m_sdp.audio);
        // A new sender starts its sequence numbers again, which a receiver takes for loss.
        if (std::exchange(connection.sdp, sdp) == sdp && connection.sender)
            continue;
        if (!openSender(connection))
            connection.sender.reset();
        STREAM_LOG(Info, "prev_send,>>>>m_vec_conninfo[%d]->trackID :[%d].\n", index, connection.trackID);
    }
}

bool CQuickMulticast::openSender(ConnInfo& connection)
{
    connection.sender = CUdpStreamSender::create(CUdpStreamSender::kTypeRtp);
    if (const int count = connection.sender->setSdp(connection.sdp, {&connection.trackID, 1}); count < 1) {
        LOG_HERE(Error, "%s:%d Parse Sdp Info Failed, ret:%d\n", count);
        return false;
    }
    if (!connection.sock.IsValid() && !guess_local_port(connection.sock))
        return false;

    const UdpAddrInfo& to = connection.addr;
    const auto port = static_cast<int>(to.port);
    if (to.ip.empty() || !isPort(port) ||
        !connection.sender->Attach(connection.sock.GetHandle(), connection.trackID, to.ip.c_str(), port)) {
        LOG_HERE(Error, "%s:%d Attach Failed \n");
        return false;
    }
    // It has no effect on what goes to a single host.
    connection.sock.SetMulticastTTL(to.ttl);
    return true;
}

bool CQuickMulticast::guess_local_port(CSockDgram& sock)
{
    for (int port = kFirstLocalPort; port <= kLastLocalPort; ++port) {
        if (const CSockAddrIPv4 local(INADDR_ANY, static_cast<uint16_t>(port)); sock.Open(&local) == 0) {
            STREAM_LOG(Info, "guess_local_port, sock.Open:[%p]\n", static_cast<void*>(&sock));
            return true;
        }
        STREAM_LOG(Debug, "guess_local_port, sock>close :[%p]\n", static_cast<void*>(&sock));
    }
    LOG_HERE(Error, "%s:%d error alloc port\n");
    return false;
}

void CQuickMulticast::onLocalStreamEx(const Memory::CPacket& packet)
{
    TRACE("frame arrvies at onlocalstreamEx!\r\n");
    const Stream::CMediaFrame piece(packet);
    if (StreamSvr::CMediaFrame frame; piece.header() && m_assembler.add(piece, frame) == Assembly::Complete)
        dispatch(frame);
}

void CQuickMulticast::dispatch(const StreamSvr::CMediaFrame& frame)
{
    const auto medium = mediumOf(frame.frame_type());
    if (!medium || !(medium == Audio ? m_audio_enable : m_video_enable))
        return;
    const std::lock_guard lock(m_mutex);
    for (const ConnInfo& connection : m_connections) {
        if (connection.sender && connection.addr.type == medium) {
            connection.sender->putFrame(connection.trackID, frame);
            TRACE("dispatch frame to sender!\r\n");
        }
    }
}

void initStreamAppQuickMulticastComponent()
{
    STREAM_LOG_STATIC(Info, "[StreamAppComponent] initStreamAppQuickMulticastComponent \n");
    static TComponentFactory<IUdpMediaSender, int, int, int, int> factory(Component::kLocalClass, findOrMakeSender);
}

} // namespace Zarvo::StreamApp
