/*
 * Runs frames through one parser per track, or a single one for a transport stream, with an
 * optional media adapter before or after it. inputFrame passes a frame to the parser and
 * outputFrame draws the results until none is left. With a Zvav destination the adapter works on
 * the parser's output, otherwise on its input. selectMedia and createParser prepare the tracks; a
 * track without a parser takes frames without effect and yields none.
 */
#include "streamsvr/media/transformat/TransformatBase.h"

#include "platform/Random.h"
#include "streamsvr/transport/MediaAdapter.h"
#include "streamsvr/util/LogPrinter.h"

#include <mutex>

namespace Zarvo::StreamSvr {
namespace {

/// An adapter has no lock, yet a talk session runs both its directions through one, on different threads.
std::mutex& mutexFor(const IMediaAdapter* adapter)
{
    // An address always maps to the same mutex, so both directions of one adapter exclude each
    // other. Two adapters may share one of the 31, which only makes them wait for each other.
    static std::array<std::mutex, 31> mutexes;
    return mutexes[reinterpret_cast<uintptr_t>(adapter) % mutexes.size()];
}

} // namespace

CTransformat::CTransformat(SessionPacketType dstType) : m_dstType(dstType)
{
    for (Track& track : m_tracks)
        track.info.ssrc = Platform::random32();
}

int CTransformat::inputFrame(int index, const CMediaFrame& frame)
{
    if (!frame.valid()) {
        STREAM_LOG(Error, "Mediaframe is NULL, igored\n");
        return -1;
    }
    if (!isMediaIndex(index) && m_dstType != SessionPacketType::Ts) {
        STREAM_LOG(Error, "media index [%d] out of range\n", index);
        return -1;
    }
    CStreamParser* parser = parserFor(index);
    if (!parser) {
        STREAM_LOG(Warn, "media index %d no stream parser create. \n", index);
        // A track without a parser is no error here: its frame is dropped and the caller sees 0,
        // nothing to take.
        return 0;
    }
    if (!m_adapter || m_dstType == SessionPacketType::Zvav)
        return parse(*parser, frame);

    // What the adapter could not encrypt must not leave in the clear.
    CMediaFrame adapted = adapt(index, frame);
    if (!adapted.valid())
        return -1;
    // A result in a new buffer needs the attributes of the original frame; one in the same buffer
    // is left as it is.
    if (adapted.getBuffer() != frame.getBuffer())
        adapted.copyAttributes(frame);
    return parse(*parser, adapted);
}

int CTransformat::outputFrame(int index, CMediaFrame& out)
{
    CStreamParser* parser = parserFor(index);
    if (!parser) {
        STREAM_LOG(Error, "m_stream_parser for index = %d invalid\n", index);
        return -1;
    }
    // One call may draw several frames: those for which the adapter gives nothing are skipped, so
    // -1 means that the parser itself has run dry.
    for (out = parser->OutputFrame(); out.valid(); out = parser->OutputFrame()) {
        if (m_adapter && m_dstType == SessionPacketType::Zvav)
            out = adapt(index, out);
        if (out.valid())
            return 0;
    }
    return -1;
}

int CTransformat::getTrackInfo(int trackId, TrackInfo& out)
{
    if (!checkTrack(trackId))
        return -1;
    out = m_tracks[trackId].info;
    return 0;
}

int CTransformat::setTrack(int trackId, int channel)
{
    if (!checkTrack(trackId))
        return -1;
    // kNoMedia marks a track that has no channel yet. After setTrack(1, 2), a call of setTrack(1,
    // 6) leaves channel 2 and still returns 0.
    if (TrackInfo& info = m_tracks[trackId].info; info.mediaIndex == kNoMedia) {
        info.mediaIndex = trackId;
        info.channel = static_cast<uint8_t>(channel);
    }
    return 0;
}

int CTransformat::setSsrc(int trackId, uint32_t ssrc)
{
    if (!checkTrack(trackId))
        return -1;
    m_tracks[trackId].info.ssrc = ssrc;
    return 0;
}

int CTransformat::setOption(std::string_view name, int value)
{
    if (name.empty()) {
        STREAM_LOG(Error, "invalid parameter\n");
        return -1;
    }
    // A packet size is accepted and has no effect: each packetiser cuts at its own.
    if (name == kOptionSumVerify)
        m_sumVerify = value;
    else if (name != kOptionPacketSize || value <= 0)
        STREAM_LOG(Warn, "unrecognized option, type=%s\n", std::string(name).c_str());
    return 0;
}

int CTransformat::setMediaAdapter(const SharedMediaAdapter& adapter)
{
    if (m_adapter)
        STREAM_LOG(Warn, "media adapter existed \n");
    m_adapter = adapter;
    return 0;
}

bool CTransformat::checkTrack(int trackId) const
{
    if (!isMediaIndex(trackId))
        STREAM_LOG(Error, "invalid trackId:%d\n", trackId);
    return isMediaIndex(trackId);
}

// A parser that exists is kept, whatever forms are asked for now, and counts as success; false
// means that creation failed. trackId indexes m_tracks unchecked, so the caller has to test it
// first.
bool CTransformat::createParser(int trackId, PacketType source, PacketType destination)
{
    TRefPtr<CStreamParser>& parser = m_tracks[trackId].parser;
    if (parser)
        STREAM_LOG(Warn, "stream parser for mediaIndex %d not null \n", trackId);
    else if (!createStreamParser(parser, source, destination))
        STREAM_LOG(Error, "transformat ZV create streamparser failed!\n");
    return parser != nullptr;
}

// No value means a failure, an empty list that no media was wanted. The returned positions refer
// to the media in sdp, which stays attached for the caller. One wanted media with a bad track id
// fails the whole selection, while unwanted ones are passed over before their id is looked at.
std::optional<std::vector<CTransformat::SelectedMedia>>
CTransformat::selectMedia(const StreamEventInfo& info, CSdpParser& sdp, MediaFilter wanted) const
{
    if (sdp.attach(info.text) < 0) {
        STREAM_LOG(Error, "attach sdp failed, sdp len=%u\n", static_cast<unsigned>(info.text.size()));
        return std::nullopt;
    }
    std::vector<SelectedMedia> selected;
    for (int position = 0; position < sdp.getMediaCount(); ++position) {
        if (!wanted(info.kind, sdp.getMediaDirection(position)))
            continue;
        // By order, the position counts unwanted media too: if only the second is wanted, it
        // becomes track 1, not 0.
        const int trackId = info.kind == kSelectMediaByOrder
                                ? position
                                : sdp.getTrackIdByControl(sdp.getMediaControl(position).value_or(""));
        if (!isMediaIndex(trackId)) {
            STREAM_LOG(Error, "track id error! trackid=%d \n", trackId);
            return std::nullopt;
        }
        selected.push_back({position, trackId});
    }
    return selected;
}

CStreamParser* CTransformat::parserFor(int index) const
{
    // One multiplexer serves all the tracks of a transport stream.
    if (m_dstType == SessionPacketType::Ts)
        return m_tracks.front().parser.get();
    return isMediaIndex(index) ? m_tracks[index].parser.get() : nullptr;
}

CMediaFrame CTransformat::adapt(int index, const CMediaFrame& frame) const
{
    // The lock spans both input and output, so that the other direction cannot use the adapter
    // between them.
    const std::lock_guard lock(mutexFor(m_adapter.get()));
    const int result = m_adapter->input(index, frame);
    CMediaFrame adapted;
    if (result == IMediaAdapter::kOutputReady && m_adapter->output(index, adapted) < 0) {
        STREAM_LOG(Error, "get unencrpt data failed\n");
        return {};
    }
    if (result < IMediaAdapter::kFailed || result > IMediaAdapter::kOutputReady)
        STREAM_LOG(Error, "decode ret = %d for index = %d\n", result, index);
    return adapted;
}

int CTransformat::parse(CStreamParser& parser, const CMediaFrame& frame)
{
    const ParserResult result = parser.InputFrame(frame);
    if (result == ParserResult::Ready)
        return kOutputReady;
    if (result == ParserResult::Ok)
        return 0;
    // A failed frame resets the parser but leaves it in place, so later frames of the track are
    // still parsed.
    parser.Reset();
    if (++m_failures == 0)
        STREAM_LOG(Error, "MediaFrame Input fail, ret:%d, frame_type = %c .\n", static_cast<int>(result),
                   frame.frame_type());
    return -1;
}

} // namespace Zarvo::StreamSvr
