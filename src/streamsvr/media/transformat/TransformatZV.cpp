/*
 * Packs frames into RTP, or into one transport stream, as the SDP describes. setParameter selects
 * the media to send; for RTP it creates an encoder per track, for a transport stream it gathers
 * the encodings and creates a single muxer on track 0. m_senders mirrors the RTP encoders' state:
 * configureRtp fills it, getTrackInfo refreshes it from the encoder, and resyncTrack hands it
 * back. inputFrame notes when a track last gave packets, so that getTrackInfo can tie the RTP time
 * stamp to a clock time and a media time. The interleave variant filters its input before the same
 * path.
 */
#include "streamsvr/media/transformat/TransformatZV.h"

#include "infra/Time.h"
#include "platform/Random.h"
#include "streamsvr/protocol/SdpHelper.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {
namespace {

constexpr uint8_t kTsPayloadType = 33;
constexpr size_t kFramingSize = 6;
constexpr TsOutputParam kNoStreams{std::nullopt, std::nullopt};

/// A description marks "sendonly" what the client sends, and "recvonly" what the server does.
bool isSent(int selectionMode, SdpDirection direction)
{
    // Both modes need an explicit mark: SendOnly by order, RecvOnly by control. A media with any
    // other direction is not selected.
    return (selectionMode == kSelectMediaByOrder && direction == SdpDirection::SendOnly) ||
           (selectionMode == kSelectMediaByControl && direction == SdpDirection::RecvOnly);
}

// Works on a copy and returns it, so setParameter can build up the set one media at a time. A
// later media of the same type replaces the earlier one, and a missing encoding changes nothing.
TsOutputParam withStream(TsOutputParam streams, const std::optional<SdpEncoding>& encoding)
{
    if (encoding && encoding->mediaType == SdpMediaType::Video)
        streams.videoEncodeType = encoding->encodeType;
    else if (encoding && encoding->mediaType == SdpMediaType::Audio)
        streams.audioEncodeType = encoding->encodeType;
    return streams;
}

// For the logs, where -1 means that there is no such stream.
int codeOf(std::optional<EncodeType> type)
{
    return type ? static_cast<int>(*type) : -1;
}

} // namespace

CTransformatZV::CTransformatZV(SessionPacketType dstType) : CTransformat(dstType)
{
    STREAM_LOG(Debug, "create CTransformatZV, dstPktType=%d\n", static_cast<int>(m_dstType));
    // A PLAY reply names these before there is an encoder.
    for (Track& track : m_tracks) {
        track.info.rtpTimestamp = Platform::random32();
        track.info.sequence = static_cast<uint16_t>(Platform::random32());
    }
}

CTransformatZV::~CTransformatZV()
{
    STREAM_LOG(Info, "destroy CTransformatZV, dstPktType=%d\n", static_cast<int>(m_dstType));
}

int CTransformatZV::setParameter(const StreamEventInfo& info)
{
    STREAM_LOG(Debug, "CTransformatZV::setParameter, init state is %d \n", m_initialised);
    CSdpParser sdp;
    const auto selected = selectMedia(info, sdp, isSent);
    if (!selected)
        return -1;
    // Checked apart from the selection, which can succeed for an SDP without media.
    if (sdp.getMediaCount() <= 0) {
        STREAM_LOG(Error, "CTransformatZV getMediaTotal is 0 \n");
        return -1;
    }
    STREAM_LOG(Debug, "CTransformatZV getMediaTotal is %d \n", sdp.getMediaCount());
    if (!isRtp(m_dstType) && m_dstType != SessionPacketType::Ts) {
        STREAM_LOG(Error, "ZV transformat do not support type: %d\n", static_cast<int>(m_dstType));
        return -1;
    }

    CSdpHelper helper;
    helper.setParser(&sdp);
    TsOutputParam streams = kNoStreams;
    for (const SelectedMedia& media : *selected) {
        STREAM_LOG(Debug, "CTransformatZV m_dst_packet_type is %d \n", static_cast<int>(m_dstType));
        // A transport stream carries all selected media together, so the loop just collects their
        // encodings and the muxer is made after it. RTP tracks are independent and are set up one
        // by one.
        if (!isRtp(m_dstType))
            streams = withStream(streams, helper.getEncodeType(media.position));
        else if (!configureRtp(helper, media))
            return -1;
    }
    if (!isRtp(m_dstType) && !configureTs(streams))
        return -1;
    m_initialised = true;
    return 0;
}

int CTransformatZV::inputFrame(int index, const CMediaFrame& frame)
{
    const int result = CTransformat::inputFrame(index, frame);
    // Frames that give no output leave both values alone, so the pair describes the last frame
    // that was put into packets. The index is checked because it is used on the arrays here.
    if (result == kOutputReady && isMediaIndex(index)) {
        m_packetisedAtMs[index] = Infra::CTime::elapsedMs();
        m_packetisedMediaMs[index] = frame.getTimestamp();
    }
    return result;
}

int CTransformatZV::getTrackInfo(int trackId, TrackInfo& out)
{
    if (CTransformat::getTrackInfo(trackId, out) != 0)
        return -1;
    if (!isRtp(m_dstType))
        return 0;
    const auto& parser = m_tracks[trackId].parser;
    // Without an encoder, the random time stamp and sequence from the constructor stand as the
    // base class reports them.
    if (!parser) {
        out.mediaIndex = trackId;
        return 0;
    }
    StreamStatistics statistics;
    parser->GetStatis(statistics);
    // Reads the encoder's current numbers into m_senders, which is also the state that resyncTrack
    // later gives back.
    parser->GetParam(m_senders[trackId]);
    out.rtpTimestamp = m_senders[trackId].timestamp;
    out.rtpTimestampAtMs = m_packetisedAtMs[trackId];
    out.mediaTimeMs = m_packetisedMediaMs[trackId];
    // A negative rate becomes 0; cast directly, -1 would turn into 4294967295.
    out.clockRate = static_cast<uint32_t>(std::max(m_senders[trackId].clockRate, 0));
    out.sequence = m_senders[trackId].sequence;
    out.packetCount = statistics.packetsSent;
    out.octetCount = statistics.octetsSent;
    return 0;
}

int CTransformatZV::resyncTrack(int trackId)
{
    if (!checkTrack(trackId))
        return -1;
    // Puts the encoder back to the state that configureRtp gave it or getTrackInfo last read from
    // it, so packets go on from those numbers.
    if (const auto& parser = m_tracks[trackId].parser; parser && isRtp(m_dstType))
        parser->SetParam(m_senders[trackId]);
    // The time stamps go on from the last frame's, but the frames from where the source now stands.
    m_packetisedAtMs[trackId] = 0;
    return 0;
}

InterleaveParam CTransformatZV::interleaving(int trackId) const
{
    // For a transport stream the channel is filled in too, but interleaving stays off.
    return {.enabled = isRtp(m_dstType), .channel = m_tracks[trackId].info.channel, .wholeFrame = true};
}

bool CTransformatZV::configureRtp(const CSdpHelper& helper, const SelectedMedia& media)
{
    const Track& track = m_tracks[media.trackId];
    // On a repeated call the encoder keeps its sequence and time stamp, so the receiver sees no
    // jump. A track without a parser is logged and does not fail the call.
    if (m_initialised) {
        if (track.parser)
            track.parser->SetParam(interleaving(media.trackId));
        else
            STREAM_LOG(Error, "invalid stream paraser for trackid = %d\n", media.trackId);
        return true;
    }

    STREAM_LOG(Info, "CTransformatZV create_stream_parser for mediaIndex %d \n", media.trackId);
    const bool carriesTs = m_dstType == SessionPacketType::TsOverRtp;
    if (!createParser(media.trackId, PacketType::FrameAuto, carriesTs ? PacketType::TsOverRtp : PacketType::Rtp)) {
        STREAM_LOG(Error, "create_stream_parser for mediaIndex %d ,StreamType_Frame_Auto --> StreamType_RTP failed. \n",
                   media.trackId);
        return false;
    }
    const auto encoding = helper.getEncodeType(media.position);
    // A reference into m_senders, so what is set here remains for resyncTrack after the encoder
    // has been given it.
    RtpSenderState& sender = m_senders[media.trackId];
    sender.encodeType = encoding.value_or(SdpEncoding{}).encodeType;
    // TS over RTP takes the fixed type, because the packets carry the transport stream and not the
    // encoding that the SDP entry names.
    sender.payloadType = carriesTs ? kTsPayloadType : static_cast<uint8_t>(helper.getPayloadType(media.position));
    // The same numbers that getTrackInfo gave out before the encoder existed, so the first packets
    // agree with a reply already sent.
    sender.sequence = track.info.sequence;
    sender.timestamp = track.info.rtpTimestamp;
    sender.ssrc = track.info.ssrc;
    sender.clockRate = helper.getSample(media.position);
    if (encoding && encoding->mediaType == SdpMediaType::Audio) {
        sender.channels = helper.getAudioToneNum(media.position);
        sender.bitsPerSample = encoding->bitsPerSample;
    }
    sender.wholeFrames = m_dstType == SessionPacketType::ZvavOverRtp;
    track.parser->SetParam(sender);
    track.parser->SetParam(interleaving(media.trackId));
    if (carriesTs) {
        // Starts from kNoStreams for each track, so a video track's muxer is told of video alone
        // and the log shows -1 for audio.
        const TsOutputParam streams = withStream(kNoStreams, encoding);
        STREAM_LOG(Info, "ts over rtp : ts param (video type:%d, audio type:%d)\n", codeOf(streams.videoEncodeType),
                   codeOf(streams.audioEncodeType));
        track.parser->SetParam(streams);
    }
    return true;
}

bool CTransformatZV::configureTs(const TsOutputParam& streams)
{
    STREAM_LOG(Debug, "ts param (video type:%d, audio type:%d)\n", codeOf(streams.videoEncodeType),
               codeOf(streams.audioEncodeType));
    if (!createParser(0, PacketType::FrameAuto, PacketType::Ts)) {
        STREAM_LOG(Error, "create ts muxer failed\n");
        return false;
    }
    // Safe to use at once, because createParser has just succeeded for track 0. The streams and
    // the interleaving are separate parameter sets, and the muxer gets both before setParameter
    // reports success.
    m_tracks.front().parser->SetParam(streams);
    m_tracks.front().parser->SetParam(interleaving(0));
    return true;
}

CTransformatZVInterleave::CTransformatZVInterleave(SessionPacketType dstType) : CTransformatZV(dstType)
{
    STREAM_LOG(Info, "create CTransformatZVInterleave, dstPktType=%d\n", static_cast<int>(m_dstType));
}

CTransformatZVInterleave::~CTransformatZVInterleave()
{
    STREAM_LOG(Info, "destroy CTransformatZVInterleave, dstPktType=%d\n", static_cast<int>(m_dstType));
}

int CTransformatZVInterleave::inputFrame(int index, const CMediaFrame& frame)
{
    // Tested before the size, so an invalid frame is an error and not mistaken for framing. A
    // frame of exactly 6 bytes is framing: it ends here with 0 and leaves the encoder and the
    // noted times untouched. One of 5 or 7 bytes goes on to be packed.
    if (!frame.valid())
        return -1;
    return frame.size() == kFramingSize ? 0 : CTransformatZV::inputFrame(index, frame);
}

} // namespace Zarvo::StreamSvr
