#pragma once

#include "streamsvr/protocol/SdpSession.h"

#include <optional>
#include <string_view>

namespace Zarvo::StreamSvr {

enum class SdpMediaType { Audio = 0, Video = 1, Text = 2, Application = 3, Message = 4, Other = 5 };
enum class SdpDirection { SendRecv = 0, SendOnly = 1, RecvOnly = 2, NoMedia = 3 };
enum class SdpVideoCodec { H264 = 0, Mpeg4 = 1, H265 = 2, Svac = 3, Unknown = 4 };
enum class SdpAudioCodec { Pcmu = 0, Pcma = 1, Aac = 2, MpegAudio = 3, Unknown = 4 };
/// The framing that a server offers for interleaved media.
enum class SdpPacketization { Zvav = 0, Standard = 2 };

/// Reads, queries, edits and writes one session description. Media are addressed by their position, from 0.
/// Edits return 0, or -1 when refused. One thread at a time.
class CSdpParser {
public:
    static constexpr int kMaxTrackId = 7;

    CSdpParser() = default;
    /// A copy is what a peer would read from the other's text, default c= and t= lines included.
    CSdpParser(const CSdpParser& other);
    CSdpParser& operator=(const CSdpParser& other);
    ~CSdpParser() = default;

    /// Replaces the session. Malformed lines are dropped, so this fails (-1) only for lack of memory.
    int attach(std::string_view text);
    std::string getSdp() const;

    int setSessionName(std::string_view name);
    int setOriginUserName(std::string_view name);
    /// Sets the first attribute of that name, or appends one. An empty value makes a flag; no value removes it.
    int addSessionAttribute(std::string_view name, std::optional<std::string_view> value);
    int addSessionConnection(std::string_view address, uint8_t ttl, int count, std::string_view networkType = "IN",
                             std::string_view addressType = "IP4");

    /// Appends a media with the attribute "control:trackID=<trackId>".
    int addMedia(std::string_view mediaType, int port, int portCount, std::string_view protocol,
                 std::string_view formats, int trackId);
    int removeMedia(int index);
    /// As addSessionAttribute, but "control" is refused.
    int addMediaAttribute(int index, std::string_view name, std::optional<std::string_view> value);
    int addMediaConnection(int index, std::string_view address, uint8_t ttl, int count,
                           std::string_view networkType = "IN", std::string_view addressType = "IP4");
    int setMediaPort(int index, uint16_t port);

    int getSessionConnectionCount() const;
    std::optional<std::string> getSessionAttribute(std::string_view name) const;
    std::vector<SdpConnection> getSessionConnections() const;
    /// The Base64 text behind "mikey " in the "key-mgmt" attribute, whose value must be shorter than `capacity`.
    std::optional<std::string> getMikeyMessage(size_t capacity = 1024) const;
    SdpPacketization getPacketizationSupported() const;
    /// Whether the server can send whole ZVAV frames as RTP payload.
    bool isRtpPayloadSupported() const;

    // Numbers are -1 when the media or the value is missing.
    int getMediaCount() const;
    SdpMediaType getMediaType(int index) const;
    int getMediaPort(int index) const;
    int getMediaFormat(int index) const;
    std::optional<std::string> getMediaControl(int index) const;
    int getTrackIdByControl(std::string_view control) const;
    std::optional<std::string> getMediaAttribute(int index, std::string_view name) const;
    std::vector<SdpConnection> getMediaConnections(int index) const;
    std::optional<std::string> getMediaEncodingName(int index) const;
    int getMediaClockRate(int index) const;
    /// 1 for an audio media that does not say.
    int getAudioChannels(int index) const;
    SdpDirection getMediaDirection(int index) const;

    /// The codec of the first video or audio media with an rtpmap. `index` receives its position when it is known.
    SdpVideoCodec getVideoEncodeType(int* index = nullptr) const;
    SdpAudioCodec getAudioEncodeType(int* index = nullptr) const;

private:
    const SdpMedia* findMedia(int index) const;
    SdpMedia* findMedia(int index);

    SdpSession m_session;
    std::string m_attachedText;
};

} // namespace Zarvo::StreamSvr
