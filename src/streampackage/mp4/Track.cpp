#include "streampackage/mp4/Track.h"

#include "mediabase/Adts.h"
#include "mediabase/MpegAudio.h"
#include "streampackage/HeaderValues.h"
#include "streampackage/mp4/TimedBox.h"

namespace Zarvo::StreamPackage {

namespace {

constexpr uint32_t kVideoTimeScale = 90000;
constexpr uint32_t kMpegAudioSamplesPerFrame = 1152;

uint32_t sampleDelta(const Mp4TrackInfo& info, ByteView firstFrame)
{
    if (info.isVideo())
        return info.frameDuration != 0 ? info.frameDuration : kVideoTimeScale / info.frameRate;
    if (info.encodeType == EncodeType::Aac)
        return MediaBase::kAacSamplesPerFrame;
    // Layer III at the lower rates holds half as many samples in a frame.
    const auto header = MediaBase::parseMpegAudioHeader(firstFrame);
    return header ? header->samples : kMpegAudioSamplesPerFrame;
}

void writeDataInformation(ByteWriter& out)
{
    constexpr uint32_t kInThisFile = 1;
    const CBox dinf(out, "dinf");
    const CBox dref(out, "dref", 0, 0);
    out.be32(1); // entry_count
    const CBox url(out, "url ", 0, kInThisFile);
}

} // namespace

CBox_trak::CBox_trak(const Mp4TrackInfo& info, ByteView firstFrame)
    : m_info(info), m_creationTime(currentTime1904()), m_sampleTable(info, firstFrame, sampleDelta(info, firstFrame))
{
}

uint64_t CBox_trak::duration() const
{
    if (timeScale() == 0)
        return 0;
    const uint64_t media = m_sampleTable.duration();
    const uint64_t heard = media - std::min(m_paddingSamples, media);
    return heard * kMovieTimeScale / timeScale() + emptyStart();
}

void CBox_trak::Write(ByteWriter& out, BoxVariant variant) const
{
    const CBox trak(out, "trak");
    writeTrackHeader(out);
    writeEdits(out);
    const CBox mdia(out, "mdia");
    writeMediaHeader(out);
    writeHandler(out);
    const CBox minf(out, "minf");
    writeMediaKindHeader(out);
    writeDataInformation(out);
    m_sampleTable.Write(out, variant);
}

uint32_t CBox_trak::timeScale() const
{
    return m_info.isVideo() ? kVideoTimeScale : m_info.sampleRate;
}

void CBox_trak::writeTrackHeader(ByteWriter& out) const
{
    constexpr uint32_t kEnabledEverywhere = 0xF;
    CTimedBox tkhd(out, "tkhd", kEnabledEverywhere, m_creationTime, duration());
    out.be32(static_cast<uint32_t>(m_info.type));
    out.be32(0);
    tkhd.writeDuration();
    out.fill(12); // reserved, layer, alternate_group
    out.be16(m_info.isVideo() ? 0 : kFullVolume);
    out.be16(0);
    tkhd.writeUnityMatrix();
    out.be32(m_info.width * kFixedPointOne);
    out.be32(m_info.height * kFixedPointOne);
}

/// Where pictures wait for later ones that they refer to, the first is shown from the start all the same, unless an
/// empty stretch goes before it. An empty stretch also keeps a track that began later in the source as late against
/// the other. Sound whose last frame is filled up ends where it is no longer heard.
void CBox_trak::writeEdits(ByteWriter& out) const
{
    const uint64_t delay = m_sampleTable.timing().presentationDelay;
    const uint64_t empty = emptyStart();
    if (delay == 0 && m_paddingSamples == 0 && empty == 0)
        return;
    const uint64_t shown = duration() - empty;
    const bool large = shown > UINT32_MAX || empty > UINT32_MAX || delay > INT32_MAX;
    const CBox edts(out, "edts");
    const CBox elst(out, "elst", large ? 1 : 0, 0);
    out.be32(empty != 0 ? 2 : 1); // entry_count
    const auto writeEdit = [&](uint64_t length, int64_t mediaTime) {
        if (large) {
            out.be64(length);
            out.be64(static_cast<uint64_t>(mediaTime));
        } else {
            out.be32(static_cast<uint32_t>(length));
            out.be32(static_cast<uint32_t>(mediaTime));
        }
        out.be32(kFixedPointOne); // media_rate 1.0
    };
    if (empty != 0)
        writeEdit(empty, -1);
    writeEdit(shown, static_cast<int64_t>(delay));
}

void CBox_trak::writeMediaHeader(ByteWriter& out) const
{
    constexpr uint16_t kUndeterminedLanguage = 0x55C4;
    CTimedBox mdhd(out, "mdhd", 0, m_creationTime, m_sampleTable.duration());
    out.be32(timeScale());
    mdhd.writeDuration();
    out.be16(kUndeterminedLanguage);
    out.be16(0);
}

void CBox_trak::writeHandler(ByteWriter& out) const
{
    const CBox hdlr(out, "hdlr", 0, 0);
    out.be32(0);
    out.text(m_info.isVideo() ? "vide" : "soun");
    out.fill(12);
    out.text(m_info.isVideo() ? "VideoHandler" : "SoundHandler");
    out.u8(0);
}

void CBox_trak::writeMediaKindHeader(ByteWriter& out) const
{
    if (m_info.isVideo()) {
        const CBox vmhd(out, "vmhd", 0, 1);
        out.fill(8); // graphicsmode, opcolor
    } else {
        const CBox smhd(out, "smhd", 0, 0);
        out.fill(4); // balance
    }
}

} // namespace Zarvo::StreamPackage
