/*
 * Sets up the decoding of received RTP from an SDP and reports reception figures for each track.
 * setParameter selects the media that the client sends, creates an RTP parser for each, and has
 * configureDecoder translate its SDP entry into the parser's parameters. Frames then pass through
 * the inherited input and output methods. getTrackInfo adds the parser's statistics to what the
 * base class knows, so these are there only once setParameter has created the parser.
 */
#include "streamsvr/media/transformat/TransformatRtpRaw.h"

#include "streamsvr/protocol/SampleRate.h"
#include "streamsvr/protocol/SdpHelper.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {
namespace {

constexpr uint8_t kDefaultFrameRate = 25;
constexpr uint8_t kNoCodec = 0xFF;
constexpr size_t kMaxConfigSize = 1024;

/// A description marks "sendonly" what the client sends.
bool isReceived(int selectionMode, SdpDirection direction)
{
    // By order, any direction except SendOnly is taken, so a media marked RecvOnly passes; by
    // control, SendOnly alone is taken. Any other selection mode takes nothing.
    const bool sendOnly = direction == SdpDirection::SendOnly;
    return (selectionMode == kSelectMediaByOrder && !sendOnly) || (selectionMode == kSelectMediaByControl && sendOnly);
}

/// The configuration in `param` views `buffer`.
void describeVideo(const CSdpHelper& helper, int position, MutableByteView buffer, RtpDecodeParam& param)
{
    param.defaultFrameRate = kDefaultFrameRate;
    param.videoClockRate = helper.getSample(position);
    // The parameter sets go into two separate fields, SPS first and PPS second, while MPEG-4 has
    // one configuration. Other encodings leave both fields as they were.
    if (param.encodeType == EncodeType::H264 || param.encodeType == EncodeType::H264Svc) {
        H264ParameterSets sets;
        helper.getSpropParameterSets(buffer, sets);
        param.config = sets.sps;
        param.secondConfig = sets.pps;
    } else if (param.encodeType == EncodeType::Mpeg4) {
        Mpeg4Config mpeg4;
        helper.getMpeg4Config(buffer, mpeg4);
        param.config = mpeg4.config;
    }
}

void describeAudio(const CSdpParser& sdp, const CSdpHelper& helper, int position, RtpDecodeParam& param)
{
    // For sound this field carries the number of audio media in the SDP, narrowed to 8 bits, not a
    // rate.
    param.defaultFrameRate = static_cast<uint8_t>(helper.countMediaOfType(SdpMediaType::Audio));
    param.audioClockRate = helper.getSample(position);
    // Moves the index on by one for each audio media before this one. In an SDP with audio, video,
    // audio, the media at position 2 moves it once. It stops at the last entry, so the write below
    // stays inside the array however many audio media there are.
    for (int earlier = 0; earlier < position; ++earlier) {
        if (sdp.getMediaType(earlier) == SdpMediaType::Audio && param.audioIndex + 1U < param.audioEntries.size())
            ++param.audioIndex;
    }
    param.audioEntries[param.audioIndex] = {static_cast<uint8_t>(helper.getAudioToneNum(position)),
                                            sampleRateToIndex(param.audioClockRate)};
}

} // namespace

CTransformatRtpRaw::CTransformatRtpRaw(SessionPacketType dstType, SessionPacketType srcType)
    : CTransformat(dstType), m_srcType(srcType)
{
    STREAM_LOG(Info, "create CTransformatRtpRaw, dstPktType=%d\n", static_cast<int>(m_dstType));
}

CTransformatRtpRaw::~CTransformatRtpRaw()
{
    STREAM_LOG(Info, "destroy CTransformatRtpRaw, dstPktType=%d\n", static_cast<int>(m_dstType));
}

int CTransformatRtpRaw::setParameter(const StreamEventInfo& info)
{
    // A later call succeeds without reading its SDP, so running parsers keep their parameters.
    if (m_initialised)
        return 0;
    if (m_dstType != SessionPacketType::Zvav) {
        STREAM_LOG(Error, "RtpRaw transformat do not support type: %d\n", static_cast<int>(m_dstType));
        return -1;
    }
    CSdpParser sdp;
    const auto selected = selectMedia(info, sdp, isReceived);
    if (!selected)
        return -1;
    for (const SelectedMedia& media : *selected) {
        if (!createParser(media.trackId, PacketType::Rtp, PacketType::PrivateFrame)) {
            STREAM_LOG(Error, "create_stream_parser failed, srcType %d dstType %d \n",
                       static_cast<int>(PacketType::Rtp), static_cast<int>(PacketType::PrivateFrame));
            return -1;
        }
        configureDecoder(sdp, media);
    }
    // Set only after all selected media have been configured, so a call that failed part way does
    // not make the next one return early.
    m_initialised = true;
    return 0;
}

int CTransformatRtpRaw::getTrackInfo(int trackId, TrackInfo& out)
{
    // Comes first because a track that the base class refuses must not be used as an index into
    // m_tracks.
    if (CTransformat::getTrackInfo(trackId, out) != 0)
        return -1;
    if (const auto& parser = m_tracks[trackId].parser) {
        StreamStatistics statistics;
        parser->GetStatis(statistics);
        // Reported while the parser's own value is still 0, with SSRC and sequence tested
        // separately. Track 2 gives 0x1234 + 2 = 0x1236. The mask keeps the sum at or below
        // 0x19F7, so the cast loses nothing.
        const auto beforeFirstPacket = static_cast<uint16_t>(0x1234 + (trackId & 0x7C3));
        out.ssrc = statistics.ssrc != 0 ? statistics.ssrc : beforeFirstPacket;
        out.sequence = statistics.lastSequence != 0 ? statistics.lastSequence : beforeFirstPacket;
        out.lostSinceReport = static_cast<uint32_t>(statistics.lostSinceLastRead);
        out.lostInTotal = static_cast<uint32_t>(statistics.lostInTotal);
    }
    return 0;
}

void CTransformatRtpRaw::configureDecoder(const CSdpParser& sdp, const SelectedMedia& media)
{
    CSdpHelper helper;
    helper.setParser(&sdp);
    // An encoding that the helper cannot name does not stop the setup: the parser gets a default
    // encoding type and kNoCodec.
    const SdpEncoding encoding = helper.getEncodeType(media.position).value_or(SdpEncoding{.frameCodec = kNoCodec});
    const Track& track = m_tracks[media.trackId];

    RtpDecodeParam param;
    param.encodeType = encoding.encodeType;
    param.zvavCodec = encoding.frameCodec;
    param.payloadType = static_cast<uint8_t>(helper.getPayloadType(media.position));
    param.channel = track.info.channel;
    param.dropFramesWithLoss = true;
    param.omitChecksum = m_sumVerify != 0;

    // param holds views into this buffer for video, so it has to outlive the SetParam call at the
    // end.
    std::array<uint8_t, kMaxConfigSize> config{};
    const SdpMediaType mediaType = sdp.getMediaType(media.position);
    if (mediaType == SdpMediaType::Video)
        describeVideo(helper, media.position, config, param);
    else if (mediaType == SdpMediaType::Audio)
        describeAudio(sdp, helper, media.position, param);
    else
        STREAM_LOG(Info, "enc type:%d\n", static_cast<int>(param.encodeType));

    // Has to follow describeVideo, which picks the configuration to read by the encoding named in
    // the SDP. Set earlier, ZvavVideo would match neither H.264 nor MPEG-4 and the configuration
    // would be left out. Media other than audio count as video here.
    if (m_srcType == SessionPacketType::ZvavOverRtp)
        param.encodeType = mediaType == SdpMediaType::Audio ? EncodeType::ZvavAudio : EncodeType::ZvavVideo;
    track.parser->SetParam(param);
}

} // namespace Zarvo::StreamSvr
