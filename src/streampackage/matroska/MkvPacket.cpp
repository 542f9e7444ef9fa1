/*
 * Writes the Matroska file piece by piece at known positions as pictures arrive. InputFrame starts
 * the track at the first key picture after Open, works out when a picture is decoded and shown,
 * enters the cluster of that second and appends a block. The last cluster's position and data size
 * tell where the next bytes go. WriteTail then fills the regions that WriteHeader left provisional
 * and adds the cues. The calls share one lock, and the private methods expect it to be held.
 */
#include "streampackage/matroska/MkvPacket.h"

#include "mediabase/Mpeg4Headers.h"
#include "streampackage/AnnexB.h"
#include "streampackage/HeaderValues.h"

#include <algorithm>

namespace Zarvo::StreamPackage {

namespace {

constexpr size_t kBufferSize = size_t{2} * 1024 * 1024;
constexpr uint64_t kClusterMs = 1000;

} // namespace

CMkvPacket::CMkvPacket(ContainerType type, const PackageCallbacks& callbacks)
    : CPackage(type, callbacks), m_buffer(this->callbacks())
{
    // If this yields nothing, WriteHeader finds the buffer empty and fails.
    m_buffer.reserve(kBufferSize);
}

int CMkvPacket::Open()
{
    const std::lock_guard lock(m_mutex);
    m_open = true;
    return kOk;
}

int CMkvPacket::WriteHeader(const PackageStartInfo* /*startInfo*/)
{
    const std::lock_guard lock(m_mutex);
    if (m_buffer.empty())
        return kFailed;
    outputAt(0, mkvFileStart(currentTime()));
    return kOk;
}

int CMkvPacket::InputFrame(const PackageFrameInfo& frame)
{
    const std::lock_guard lock(m_mutex);
    ByteView picture = frame.payload();
    // Room for the longest block header and the picture in its longest form; writeBlock builds the
    // whole block in it.
    const MutableByteView room = m_buffer.reserve(kMkvMaxBlockHeaderSize + maxLengthPrefixedSize(picture.size()));
    // Only these have a codec of the track here.
    const bool carried = StreamParser::isH264(frame.encodeType) || frame.encodeType == EncodeType::Mpeg4;
    if (frame.frameType != FrameType::Video || picture.empty() || room.empty() || !carried)
        return kFailed;

    const bool isKeyFrame = StreamParser::isKeyFrame(frame.frameSubtype);
    // Before beginTrack, so that sets inside the key picture itself count too. Once the track
    // exists its configuration is settled and they are no longer looked for.
    if (!m_track && StreamParser::isH264(frame.encodeType))
        noteParameterSets(picture);
    if (!m_track && m_open && isKeyFrame)
        picture = beginTrack(frame);
    if (m_track && frame.encodeType != m_track->codec)
        return kFailed;
    // Pictures ahead of the first key picture are accepted but not written.
    if (!m_track)
        return kOk;

    // Blocks go in the order decoded, by the source's decode times where they can be trusted; each is shown as much
    // later than the first as the source has it.
    constexpr int64_t kTicksPerMs = 90;
    // m_firstShownAfter is empty only for the first picture of the track, so this is decided once.
    if (!m_firstShownAfter && frame.hidesReordering())
        m_firstDecodeTime = frame.decodingBegins();
    const int64_t decoded = m_clock.timeOf(frame);
    int64_t shownAfter = frame.statesReordering() ? frame.presentationTime - frame.decodeTime : 0;
    // Makes decoded + shownAfter equal to the presentation time counted from the first decoding,
    // but not less than the decoding itself.
    if (m_firstDecodeTime && frame.presentationTime >= 0)
        shownAfter = std::max<int64_t>(frame.presentationTime - *m_firstDecodeTime - decoded, 0);
    // The first picture's lag is taken off the later ones. With pictures 3600 ticks apart and a
    // first lag of 3600, one decoded at 3600 with a lag of 10,800 is shown at 10,800 ticks, or 120
    // ms.
    m_firstShownAfter = m_firstShownAfter.value_or(shownAfter);
    const auto decodedMs = static_cast<uint64_t>(std::max<int64_t>(decoded, 0) / kTicksPerMs);
    const auto shownMs =
        static_cast<uint64_t>(std::max<int64_t>(decoded + shownAfter - *m_firstShownAfter, 0) / kTicksPerMs);
    // Clusters follow the decode time, which sets the order of the blocks, while cues and blocks
    // carry the time of showing.
    enterClusterFor(decodedMs);
    // Before the block is written, while dataSize is still the offset at which it will begin.
    if (isKeyFrame)
        m_cues.push_back({shownMs, m_cluster->position, m_cluster->dataSize});
    if (isKeyFrame || isPredictedPicture(frame.frameSubtype))
        writeBlock(picture, isKeyFrame, shownMs, room);
    // Brings the size up to date after each picture, so a cluster is complete by the time the next
    // one begins.
    writeInSegment(m_cluster->position, mkvClusterHeader(m_cluster->dataSize));
    return kOk;
}

int CMkvPacket::WriteTail()
{
    const std::lock_guard lock(m_mutex);
    if (!m_open)
        return kFailed;
    // Built first because the segment's size includes their length. They go right behind the last
    // cluster, and m_cluster stays as it is, so endOfClusters() gives the same position
    // throughout.
    const Bytes cues = mkvCues(m_cues);
    writeInSegment(kMkvTracksPosition, mkvTracksRegion(m_track));
    writeInSegment(0, mkvSeekRegion(endOfClusters()));
    writeInSegment(endOfClusters(), cues);
    outputAt(kMkvSegmentHeaderPosition, mkvSegmentHeader(endOfClusters() + cues.size()));
    return kOk;
}

/// They may come ahead of the key picture, in a frame of their own.
void CMkvPacket::noteParameterSets(ByteView picture)
{
    // A newer set replaces the older one; a picture without one leaves it in place.
    if (const ByteView sps = extractSps(picture); !sps.empty())
        m_sps = copyOf(sps);
    if (const ByteView pps = extractPps(picture); !pps.empty())
        m_pps = copyOf(pps);
}

/// Answers what belongs in the first block. A configuration too long for the track is found there by a decoder.
ByteView CMkvPacket::beginTrack(const PackageFrameInfo& keyFrame)
{
    m_track = {keyFrame.encodeType, keyFrame.width, keyFrame.height, keyFrame.frameRateOrDefault()};
    // Must precede the checks against codecPrivateRoom(), which drops from 351 to 337 bytes when a
    // display size is set.
    m_track->shapePixels(keyFrame.pixelAspectWidth, keyFrame.pixelAspectHeight);
    ByteWriter out(m_track->codecPrivate);
    if (StreamParser::isH264(keyFrame.encodeType)) {
        if (kEmptyAvcDecoderConfigurationSize + m_sps.size() + m_pps.size() <= m_track->codecPrivateRoom())
            writeAvcDecoderConfiguration(out, m_sps, m_pps);
        else
            writeAvcDecoderConfiguration(out, {}, {});
    } else if (keyFrame.encodeType == EncodeType::Mpeg4) {
        using namespace MediaBase::Mpeg4Code;
        // The configuration moves to the track and the first block gets the rest. If it does not
        // fit, codecPrivate stays empty and the picture is kept whole.
        const auto parts = splitMpeg4KeyFrame(keyFrame.payload(), {kSequence, kVisualObject}, {kGroupOfVop, kVop});
        if (parts.configuration.size() <= m_track->codecPrivateRoom()) {
            out.bytes(parts.configuration);
            return parts.picture;
        }
    }
    return keyFrame.payload();
}

void CMkvPacket::enterClusterFor(uint64_t timeMs)
{
    // Rounds down to the full second: 2340 ms belongs to the cluster of 2000 ms.
    const uint64_t startMs = timeMs - timeMs % kClusterMs;
    if (m_cluster && m_cluster->timeMs == startMs)
        return;
    // The new position is computed from the old cluster before that is replaced.
    m_cluster = {.position = endOfClusters(), .timeMs = startMs};
    // The header goes down with size 0 to hold its place; the time is the first of the cluster's
    // data.
    writeInSegment(m_cluster->position, mkvClusterHeader(0));
    appendToCluster(mkvClusterTimecode(startMs));
}

void CMkvPacket::writeBlock(ByteView picture, bool keyFrame, uint64_t timeMs, MutableByteView room)
{
    // The header's length depends on the body's, so the body comes first and the header is put in front of it.
    ByteWriter body(room.subspan(kMkvMaxBlockHeaderSize));
    if (StreamParser::isH264(m_track->codec))
        annexBToLengthPrefixed(picture, body);
    else
        body.bytes(picture);

    // A signed distance: a picture may be shown before its cluster begins.
    const auto timeInCluster =
        static_cast<uint16_t>(static_cast<int64_t>(timeMs) - static_cast<int64_t>(m_cluster->timeMs));
    const Bytes header = mkvSimpleBlockHeader(body.position(), timeInCluster, keyFrame);
    // Starts late enough in the room for header and body to touch. A body of 10,000 bytes has a
    // header of 7, so the block begins at 6 of the 13 bytes kept free and goes out in one piece.
    const MutableByteView block = room.subspan(kMkvMaxBlockHeaderSize - header.size(), header.size() + body.position());
    std::ranges::copy(header, block.begin());
    appendToCluster(block);
}

void CMkvPacket::appendToCluster(ByteView bytes)
{
    // The size grows after the write, since endOfClusters() depends on it. A cluster must have
    // been entered.
    writeInSegment(endOfClusters(), bytes);
    m_cluster->dataSize += bytes.size();
}

void CMkvPacket::writeInSegment(uint64_t position, ByteView bytes)
{
    outputAt(kMkvSegmentDataPosition + position, bytes);
}

uint64_t CMkvPacket::endOfClusters() const
{
    // A first cluster at 1000 holding 4 bytes of time ends at 1016.
    return m_cluster ? m_cluster->position + kMkvClusterHeaderSize + m_cluster->dataSize : kMkvFirstClusterPosition;
}

} // namespace Zarvo::StreamPackage
