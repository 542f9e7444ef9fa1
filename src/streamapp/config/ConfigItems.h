// The device's configuration documents as typed items. Plain values; nothing here checks a range.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace Zarvo::StreamApp {

/// Receivers tell the kind of an item with a dynamic cast.
struct IConfigItems {
    IConfigItems() = default;
    IConfigItems(const IConfigItems&) = default;
    IConfigItems& operator=(const IConfigItems&) = default;
    virtual ~IConfigItems() = default;
};

/// By subtype.
inline constexpr std::array<std::string_view, 5> kStreamTypeNames = {"Main", "Extra1", "Extra2", "Extra3", "Snapshot"};

struct CRtspConfig : IConfigItems {
    static constexpr const char* kName = "RTSP";

    bool enable = true;
    int port = 0;
    int startPort = 0; ///< The UDP ports for RTP.
    int endPort = 0;
    int maxConnections = 0;
};

struct CQosConfig : IConfigItems {
    static constexpr const char* kName = "Qos";

    int liveVideo = 0;
};

struct CUserGlobalConfig : IConfigItems {
    static constexpr const char* kName = "UserGlobal";

    bool onvifLoginCheck = false;
};

struct CNtpConfig : IConfigItems {
    static constexpr const char* kName = "NTP";

    int timeZone = 0; ///< A zone of TimeCovert.h.
};

/// One multicast destination of one stream.
struct MulticastEntry {
    bool enable = false;
    int channel = 0;
    std::string streamType;    ///< One of kStreamTypeNames.
    std::string localAddrType; ///< "IPV4"; anything else means IPv6.
    std::string localAddr;
    std::string multicastAddr;
    int port = 0;
    int ttl = 0;

    bool operator==(const MulticastEntry&) const = default;
};

struct CMulticastConfig : IConfigItems {
    static constexpr const char* kName = "Multicast";

    /// Logs the first difference.
    bool operator==(const CMulticastConfig& other) const;

    std::vector<MulticastEntry> m_rtp_multicast;
    std::vector<MulticastEntry> m_ts_multicast;
    std::vector<MulticastEntry> m_udp_multicast;
    std::vector<MulticastEntry> m_rtp_multicast_audio;
};

/// A channel that is relayed from another device.
struct RemoteChannelEntry {
    bool enable = false;
    std::string device; ///< The name of a `RemoteDeviceEntry`.
    int channel = 0;    ///< On that device.

    bool operator==(const RemoteChannelEntry&) const = default;
};

struct CRemoteChannelsConfig : IConfigItems {
    static constexpr const char* kName = "RemoteChannel";

    bool operator==(const CRemoteChannelsConfig& other) const { return channels == other.channels; }

    std::vector<RemoteChannelEntry> channels;
};

struct RemoteDeviceEntry {
    std::string name;
    std::string userName;
    std::string password; ///< Never for a log.
    std::string address;
    int port = 0; ///< That of its protocol.
    std::string protocolType;
    std::string serviceType;
    std::string mainStreamUrl; ///< The two URLs are for the protocol "General" only.
    std::string extraStreamUrl;
};

struct CRemoteDevicesConfig : IConfigItems {
    static constexpr const char* kName = "RemoteDevice";

    std::vector<RemoteDeviceEntry> devices; ///< In the order of their names.
};

/// The encoders of one video channel. Its slots are the main stream, the extra streams and then the snapshot stream; a
/// URL's subtype is a slot. Talk audio has a fixed slot, which it takes from whatever else would be there.
struct CEncodeConfig : IConfigItems {
    static constexpr const char* kName = "Encode";
    static constexpr int kSlotCount = 7;
    static constexpr int kTalkSlot = 5;
    static constexpr int kMaxExtraStreams = 5;
    static constexpr int kMaxAudioChannels = 5;

    struct StreamEnable {
        bool audioEnable = false;
        bool videoEnable = false;
    };

    int m_channelNo = 0; ///< From 0.
    int m_extraStreamNum = 0;
    bool m_svcEnable = false;
    std::array<StreamEnable, kSlotCount> m_streamEnable{};
    std::array<std::vector<int>, kSlotCount> m_audioChannels; ///< -1 is a place without a channel.
};

} // namespace Zarvo::StreamApp
