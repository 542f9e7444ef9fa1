// SETUP: how each track reaches the client.
#include "platform/Random.h"
#include "streamapp/client/MediaAdapterFactory.h"
#include "streamapp/client/PortPair.h"
#include "streamapp/multicast/RtspMulticastChannel.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspStatus.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamapp/server/SvrSessionBase.h"
#include "streamsvr/media/transformat/ServerTransformat.h"
#include "streamsvr/util/LogPrinter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <optional>

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

// Only an exact Private or PrivateRtp request gets a private kind; whatever else the client asked
// for is served as plain RTP.
PacketKind packetKindOf(RtspPacketType type)
{
    if (type == RtspPacketType::Private)
        return PacketKind::Private;
    return type == RtspPacketType::PrivateRtp ? PacketKind::PrivateRtp : PacketKind::Rtp;
}

// Checks the asked transport against the configured mask, which has separate bits for private and
// RTP packets on TCP and on UDP. PrivateRtp has no bit of its own: on TCP it goes by the RTP bit.
bool isTransportAllowed(RtspTransportKind transType, PacketKind packetKind)
{
    const uint8_t mask = sessionConfig()->transportMask;
    const bool isPrivate = packetKind == PacketKind::Private;
    if (transType == RtspTransportKind::Interleaved)
        return mask & (isPrivate ? kTcpPrivate : kTcpRtp);
    // PrivateRtp is refused on UDP whatever the mask says, so it can go out interleaved or by
    // multicast.
    if (transType == RtspTransportKind::Udp)
        return packetKind != PacketKind::PrivateRtp && (mask & (isPrivate ? kUdpPrivate : kUdpRtp));
    // Multicast has no bit in this mask. It is decided later, in setUpMulticast(), from the URL
    // and the group address.
    return transType == RtspTransportKind::Multicast;
}

/// Takes numbers only: a name from a client is never looked up.
bool isMulticastAddress(const std::string& text)
{
    Platform::SocketAddress address;
    const bool isIpv6 = contains(text, ":");
    // The family has to be set before the address is tested, since it tells which member of the
    // address holds the number. A colon occurs in IPv6 numbers and never in IPv4 ones.
    address.any.sa_family = isIpv6 ? AF_INET6 : AF_INET;
    void* number = isIpv6 ? static_cast<void*>(&address.v6.sin6_addr) : &address.v4.sin_addr;
    return inet_pton(address.family(), text.c_str(), number) == 1 && address.isMulticast();
}

/// The media of the description that the track is, if any.
std::optional<int> mediaOfTrack(const CSdpParser& sdp, int trackId)
{
    // The whole control text is compared, so track 1 does not match "trackID=10". The index
    // returned is the place in the description, which need not equal the track's number.
    const std::string control = "trackID=" + std::to_string(trackId);
    for (int index = 0; index < sdp.getMediaCount(); ++index) {
        if (sdp.getMediaControl(index) == control)
            return index;
    }
    return std::nullopt;
}

// The description is written from the client's side: a send-only media is one the client sends, so
// configureTrack() makes the session receive on it. A track that the description lacks is no back
// channel.
bool isBackChannelTrack(const CSdpParser& sdp, int trackId)
{
    const auto media = mediaOfTrack(sdp, trackId);
    return media && sdp.getMediaDirection(*media) == SdpDirection::SendOnly;
}

SharedMediaAdapter createPlaybackAdapter(std::string_view content)
{
    auto* adapter = CMediaAdapterFactory::instance().createMediaAdapter(content, MediaAdapterKind::Server);
    // The factory returns a raw pointer, so it is given an owner at once, before it is shared.
    return MediaAdapterPtr(adapter);
}

// Turns the settled packet kind into the type the media session works with. Private packets are
// framed for the RTSP connection when interleaved, and are wrapped in RTP on UDP and multicast.
// The URL's protocol matters for plain RTP alone, where it chooses between a transport stream and
// ordinary payloads.
SessionPacketType packetTypeOf(const MediaTransportEntry& entry, RtspUrlProto proto)
{
    if (entry.packetKind == PacketKind::Private) {
        const bool onTcp = entry.transType == RtspTransportKind::Interleaved;
        STREAM_LOG_STATIC(Info, "transType(%d) change media packet type from ZV to %s. \n",
                          static_cast<int>(entry.transType), onTcp ? "ZVInterleaved" : "RtpZV");
        return onTcp ? SessionPacketType::ZvavInterleaved : SessionPacketType::ZvavOverRtp;
    }
    if (entry.packetKind == PacketKind::PrivateRtp)
        return SessionPacketType::ZvavOverRtp;
    return proto == RtspUrlProto::TsOverRtp ? SessionPacketType::TsOverRtp : SessionPacketType::Rtp;
}

} // namespace

// Answers the newest SETUP request in stages: the track number is checked, setUpTransport()
// settles ports, channels or group, update_transport() passes them on, and configureTrack()
// prepares the media session. A refusal in the first stages is an answer(), while an error after
// the transport is settled goes through fail().
int CSvrSessionBase::handleSetup()
{
    // Until the source is ready there is no answer at all. The flag records that one is owed, and
    // the request stays at the back of m_info, where a later call finds it.
    m_setupPending = !m_sourceReady;
    if (m_setupPending)
        return 0;

    const RtspSetupRequest& request = m_info.setupRequests.back();
    RtspSetupReply& reply = m_info.setupReplies.back();
    const int trackId = request.mediaIndex;
    // The client may ask again, for another track or on another transport (as ffmpeg falls back from UDP to TCP).
    if (!isMediaIndex(trackId)) {
        STREAM_LOG(Error, "invalid trackID:%d MediaTotal is %d \n", trackId, m_sdp.getMediaCount());
        return answer(RtspStatus::kParameterNotUnderstood, false);
    }
    // This comes after the range check and before the track's entry is touched, so a number that
    // is in range but not described leaves the session as it was.
    if (!mediaOfTrack(m_sdp, trackId)) {
        STREAM_LOG(Error, "trackID:%d is not in the description\n", trackId);
        return answer(RtspStatus::kNotFound, false);
    }
    notifyState(RtspMethod::Setup);

    // Both values are taken before setUpTransport(), which overwrites the entry and the packet
    // kind of the session.
    const bool wasSetUp = m_transports[trackId].isSetUp;
    const PacketKind packetKind = m_packetKind;
    if (const int status = setUpTransport(trackId, request.transport, reply.transport); status != RtspStatus::kOk) {
        // A track that is set up already may have lost what it had settled.
        if (wasSetUp)
            return fail(status);
        // The packet kind belongs to the whole session. A refused first attempt puts it back, so
        // that tracks set up earlier are not affected and the client can try another transport.
        m_packetKind = packetKind;
        return answer(status, false);
    }
    // One adapter serves all tracks, so it is made by the first one that needs it. Private packets
    // go out without one.
    if (!m_mediaAdapter && m_packetKind != PacketKind::Private)
        m_mediaAdapter = createPlaybackAdapter(m_urlInfo.content);
    if (update_transport(trackId) < 0) {
        STREAM_LOG(Error, "update transport info failed!\n");
        return fail(RtspStatus::kUnsupportedTransport);
    }
    if (!configureTrack(trackId, reply.transport)) {
        STREAM_LOG(Error, "config media failed!\n");
        return fail(RtspStatus::kUnsupportedTransport);
    }
    // Set only after every stage has succeeded, because setUpTransport() holds later requests to
    // the transport of the tracks marked here. A track that failed halfway does not bind the
    // others.
    m_transports[trackId].isSetUp = true;
    reply.sessionTimeout = sessionConfig()->keepAliveTimeout;
    return answer(RtspStatus::kOk);
}

int CSvrSessionBase::setUpTransport(int trackId, const RtspTransport& asked, RtspTransport& reply)
{
    // The media session keeps the channel of the first track, so a track on another would never get a packet.
    const auto goesAnotherWay = [&](const auto& track) { return track.isSetUp && track.transType != asked.kind; };
    // The asking track counts as well: once set up, it cannot move to another transport either.
    if (std::ranges::any_of(m_transports, goesAnotherWay)) {
        STREAM_LOG(Error, "all tracks of a session must use one transport!\n");
        return RtspStatus::kUnsupportedTransport;
    }

    // SVAC has no RTP payload format.
    const bool onlyPrivate = m_urlInfo.multicast && m_sdp.getVideoEncodeType() == SdpVideoCodec::Svac;
    // The client's wish for a packet type is overruled here, and the result is then checked like
    // any other kind.
    m_packetKind = onlyPrivate ? PacketKind::Private : packetKindOf(asked.packetType);

    MediaTransportEntry& entry = m_transports[trackId];
    entry.transType = asked.kind;
    entry.packetKind = m_packetKind;
    // Channels follow from the track number, whatever the client proposed: track 0 gets 0 and 1,
    // track 1 gets 2 and 3. No two tracks can share a channel.
    entry.rtpChannel = 2 * trackId;
    entry.rtcpChannel = entry.rtpChannel + 1;
    entry.clientRtpPort = asked.clientLow;
    entry.clientRtcpPort = asked.clientHigh;

    if (!isTransportAllowed(entry.transType, entry.packetKind)) {
        STREAM_LOG(Error, "unsupported transport type!\n");
        return RtspStatus::kUnsupportedTransport;
    }
    // Encrypted key pictures have no standard payload format: a client could decode nothing.
    if (entry.packetKind == PacketKind::Rtp && m_sdp.getMikeyMessage()) {
        STREAM_LOG(Error, "an encrypted stream goes only in the private framing!\n");
        return RtspStatus::kUnsupportedTransport;
    }
    if (entry.transType == RtspTransportKind::Udp)
        return setUpUdp(trackId, reply);
    if (entry.transType == RtspTransportKind::Multicast)
        return setUpMulticast(trackId, reply);
    if (m_urlInfo.multicast) {
        STREAM_LOG(Error, "the request url is for Multicast, don't suport RtpOverRtsp\n");
        return RtspStatus::kUnsupportedTransport;
    }
    // An interleaved reply carries channel numbers in the fields that hold server ports for UDP.
    reply.serverLow = entry.rtpChannel;
    reply.serverHigh = entry.rtcpChannel;
    return RtspStatus::kOk;
}

// Settles the client's and the server's port pair for one track. A URL that names a multicast
// stream is refused, just as setUpMulticast() refuses one that does not.
int CSvrSessionBase::setUpUdp(int trackId, RtspTransport& reply)
{
    MediaTransportEntry& entry = m_transports[trackId];
    if (m_urlInfo.multicast) {
        STREAM_LOG(Error, "checkMulticastAttr true !\n");
        return RtspStatus::kUnsupportedTransport;
    }
    // A lone port stands for itself and the next.
    if (entry.clientRtcpPort <= 0 && isPort(entry.clientRtpPort))
        reply.clientHigh = entry.clientRtcpPort = entry.clientRtpPort + 1;
    // The derived port is checked too, so a lone port at the very top of the range is refused
    // because it has no successor.
    if (!isPort(entry.clientRtpPort) || !isPort(entry.clientRtcpPort)) {
        STREAM_LOG(Error, "invalid client_port:%d-%d\n", entry.clientRtpPort, entry.clientRtcpPort);
        return RtspStatus::kUnsupportedTransport;
    }
    // A repeated SETUP keeps the sockets it already has and answers with the same server ports.
    // Allocating again would replace sockets that may be in use.
    if (entry.rtpSocket.IsValid()) {
        STREAM_LOG(Warn, "rtp and rtcp port has get already! index:%d, rtp_sock:%d, rtcp_sock:%d \n", trackId,
                   entry.rtpSocket.GetHandle(), entry.rtcpSocket.GetHandle());
    } else if (!allocRtpPortPair(entry)) {
        return RtspStatus::kBadRequest;
    }
    reply.serverLow = entry.serverRtpPort;
    // allocRtpPortPair() always opens two neighbouring ports, so the second needs no field of its
    // own.
    reply.serverHigh = entry.serverRtpPort + 1;
    return RtspStatus::kOk;
}

// Tries each pair of the configured range at most once, from a random start, so that sessions do
// not all contend for the lowest ports. With the range 20001 to 20011, first is 20002 and there
// are 5 pairs. A start of 7 then tries 20006, 20008, 20010, 20002 and 20004.
bool CSvrSessionBase::allocRtpPortPair(MediaTransportEntry& entry) const
{
    const auto config = sessionConfig();
    // Rounds up to an even number, as RTP by custom takes the even port and RTCP the odd one above
    // it: 20001 becomes 20002, and 20000 stays.
    const int first = (std::clamp(config->rtpStartPort, 1, kMaxPort) + 1) & ~1;
    // The end port is included. A range that is empty or reversed gives zero or less, so the loop
    // never runs and its modulo never divides by zero.
    const int pairs = (std::clamp(config->rtpEndPort, 0, kMaxPort) - first + 1) / 2;
    const int start = static_cast<int>(Platform::random32() % kMaxPort);
    // The sockets must be of the client's address family; a colon marks an IPv6 peer.
    const std::string_view host = contains(m_peerIp, ":") ? "::" : "0.0.0.0";
    for (int tried = 0; tried < pairs; ++tried) {
        const auto port = static_cast<uint16_t>(first + 2 * ((start + tried) % pairs));
        if (openPortPair(host, {port, static_cast<uint16_t>(port + 1)}, false, entry.rtpSocket, entry.rtcpSocket)) {
            entry.serverRtpPort = port;
            return true;
        }
    }
    STREAM_LOG(Error, "error alloc port\n");
    return false;
}

// Settles the group for one track, field by field: first the client's wish, then the
// configuration, and for the TTL at last 1. The outcome is written to the reply, so the client
// learns the group even if it named none.
int CSvrSessionBase::setUpMulticast(int trackId, RtspTransport& reply)
{
    const auto refuse = [this](const char* reason) {
        STREAM_LOG(Error, "%s\n", reason);
        return RtspStatus::kUnsupportedTransport;
    };
    if (!m_urlInfo.multicast)
        return refuse("checkMulticastAttr false !");
    if (isVod())
        return refuse("VOD unsupport Multicast");

    // The reply starts as a copy of the request, whose wishes come before the configuration.
    const MulticastInfo configured = getMulticastInfo(m_urlInfo, trackId).value_or(MulticastInfo());
    if (reply.destination.empty())
        reply.destination = configured.address;
    if (reply.clientLow == 0)
        reply.clientLow = configured.port;
    if (reply.ttl == 0)
        reply.ttl = configured.ttl != 0 ? configured.ttl : 1;
    // Checked only after the gaps are filled, so an address from the configuration has to pass as
    // well.
    if (!isMulticastAddress(reply.destination))
        return refuse("not support multicast transport! [no ip addr]");
    if (!isPort(reply.clientLow))
        return refuse("not support multicast transport! [no port]");

    const MulticastInfo group{reply.destination, reply.clientLow, reply.ttl};
    // The new group is taken up before the earlier one is given up. If this fails, the earlier
    // destination is still on record.
    if (update_multicast_transport(trackId, group, m_transports[trackId].rtpChannel) < 0)
        return refuse("update multicast transport error!");
    if (const auto earlier = m_multicastDestinations.find(trackId); earlier != m_multicastDestinations.end())
        m_multicastChannel->removeTransport(earlier->second, m_transports[trackId].rtpChannel);
    // Kept so that another SETUP of this track knows which destination to remove.
    m_multicastDestinations[trackId] = group;
    return RtspStatus::kOk;
}

// Builds the media session's settings from the entry that setUpTransport() filled, so it must run
// after it. The reply gets its SSRC here, since that is known only once the media is configured.
bool CSvrSessionBase::configureTrack(int trackId, RtspTransport& reply)
{
    const auto settings = sessionConfig();
    const MediaTransportEntry& entry = m_transports[trackId];
    // A back channel turns the direction round and needs the description, from which the receiving
    // side learns what will arrive.
    const bool receiving = isBackChannelTrack(m_sdp, trackId);
    const SessionPacketType packetType = packetTypeOf(entry, m_urlInfo.protoKind);
    const TransformatCreateProc transformat =
        entry.packetKind == PacketKind::Private ? settings->transformatFactoryProc : createServerTransformat;
    // A client of "ZV/RTP/TCP" would take an RTCP BYE for the end, and miss the notice that says why.
    const bool needRtcp = settings->needRtcp && isRtp(packetType) && entry.packetKind != PacketKind::PrivateRtp &&
                          entry.transType != RtspTransportKind::Multicast;

    const MediaConfigInfo config{.mediaIndex = trackId,
                                 .direction = receiving ? DataDirection::Receive : DataDirection::Send,
                                 .rtpChannel = entry.rtpChannel,
                                 .rtcpChannel = entry.rtcpChannel,
                                 .packetType = packetType,
                                 .packetSize = settings->mtu,
                                 .sourceTransformatProc = transformat,
                                 .sinkTransformatProc = transformat,
                                 .description = receiving ? StreamEventInfo(m_sdp.getSdp(), 0) : StreamEventInfo(),
                                 .needRtcp = needRtcp};
    MediaConfigResult result;
    if (m_mediaSession->configMedia(config, result) < 0)
        return false;
    // For a back channel the sink's own SSRC is announced if it has one. Zero means none, and the
    // media session's value is used.
    const uint32_t sinkSsrc = receiving && m_streamSink ? m_streamSink->getSsrc() : 0;
    reply.ssrc = sinkSsrc != 0 ? sinkSsrc : result.ssrc;
    return true;
}

} // namespace Zarvo::StreamApp
