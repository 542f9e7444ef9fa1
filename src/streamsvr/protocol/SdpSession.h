#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The records of a session description (RFC 4566): plain values, one per kind of line.

namespace Zarvo::StreamSvr {

/// The most characters that each kind of field holds. Longer texts are cut.
namespace SdpLimit {
constexpr size_t kToken = 15;
constexpr size_t kName = 31;
constexpr size_t kAddress = 63;
constexpr size_t kText = 2047;
constexpr size_t kLine = 2050;
} // namespace SdpLimit

struct SdpOrigin {
    std::string userName = "-";
    uint64_t sessionId = 0;
    uint64_t sessionVersion = 0;
    std::string networkType = "IN";
    std::string addressType = "IP4";
    std::string address = "0.0.0.0";
};

struct SdpConnection {
    std::string networkType;
    std::string addressType;
    std::string address;
    int count = 0; ///< 0 for a plain address, which has no TTL.
    uint8_t ttl = 0;
};

struct SdpBandwidth {
    std::string type;
    uint64_t value = 0;
};

struct SdpTime {
    uint64_t start = 0;
    uint64_t stop = 0;
};

struct SdpZone {
    uint64_t time = 0;
    std::string offset;
};

/// The whole text of a k= line; empty when there is none.
using SdpKey = std::string;

struct SdpAttribute {
    std::string name;
    std::string value; ///< Empty for a flag.
};

/// The lines that both the session and each of its media may have.
struct SdpSection {
    std::string information;
    std::vector<SdpConnection> connections;
    std::vector<SdpBandwidth> bandwidths;
    SdpKey key;
    std::vector<SdpAttribute> attributes;
};

struct SdpMedia : SdpSection {
    int trackId = -1; ///< The number after "trackID=" in the control text.
    std::string control;
    std::string type;
    uint16_t port = 0;
    int portCount = 1;
    std::string protocol;
    int payload = -1; ///< The last format that is a number.
    std::vector<std::string> formats;
};

struct SdpSession : SdpSection {
    int version = 0;
    SdpOrigin origin;
    std::string name = "RTSP Session";
    std::string uri;
    std::vector<std::string> emails;
    std::vector<std::string> phones;
    std::vector<SdpTime> times;
    std::vector<SdpZone> zones;
    std::vector<SdpMedia> media;
};

} // namespace Zarvo::StreamSvr
