#pragma once

#include "infra/component/Unknown.h"

#include <cstdint>
#include <span>
#include <string>

namespace Zarvo::StreamApp {

enum class UdpMediaType { Audio = 0, Video = 1, Both = 2 };

/// A multicast group or a single host. With `Both`, the two RTP streams go to the one port.
struct UdpAddrInfo {
    std::string ip;
    uint32_t port = 0;
    uint8_t ttl = 0; ///< For a group.
    UdpMediaType type = UdpMediaType::Video;
};

/// The quick multicast: sends one of the device's live streams as plain RTP, without RTSP, to destinations that the
/// caller manages. It takes the frames from "Local.MediaRealStream" and their formats from the "Encode" document; the
/// video must be H.264, MPEG-4 or JPEG. Any thread may call it, and the reactor must be running.
class IUdpMediaSender : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "StreamApp.UdpMediaSender";

    class IFactory : public Component::IFactoryUnknown {
    public:
        /// The same four numbers give the same sender. The last two only tell senders of one stream apart.
        virtual IUdpMediaSender* create(int channel, int stream, int key2, int key3) = 0;
    };

    /// The results of `getState`.
    static constexpr int kStopped = -1;
    static constexpr int kVideoOnly = 1;
    static constexpr int kAudioOnly = 2;
    static constexpr int kAudioAndVideo = 3;

    // Always true: `getState` tells what is being sent.
    virtual bool start(UdpMediaType type) = 0;
    virtual bool stop(UdpMediaType type) = 0;

    // 1, or -1 for an empty list.
    /// A destination replaces those of its type at the same address and port.
    virtual int addAddr(std::span<const UdpAddrInfo> list) = 0;
    /// Removes them whatever their type.
    virtual int removeAddr(std::span<const UdpAddrInfo> list) = 0;

    /// 1; 0 when the old one is unknown; -1 when neither address, port nor type differs.
    virtual int modifyAddr(const UdpAddrInfo& newInfo, const UdpAddrInfo& oldInfo) = 0;
    /// Removes all destinations of that type. 1.
    virtual int clean(UdpMediaType type) = 0;
    virtual int getState() = 0;
};

/// Registers the factory, once per process.
void initStreamAppQuickMulticastComponent();

} // namespace Zarvo::StreamApp
