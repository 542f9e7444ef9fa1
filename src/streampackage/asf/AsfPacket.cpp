#include "streampackage/asf/AsfPacket.h"

#include "mediabase/Mpeg4Headers.h"
#include "mediabase/Pes.h"
#include "streampackage/AnnexB.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamPackage {

namespace {

constexpr size_t kBufferSize = size_t{2} * 1024 * 1024;
constexpr WaveFormat kDefaultAudio = {.sampleRate = 16000};

/// 0 when the length of a frame does not tell its duration.
uint64_t codedBytesPerSecond(const WaveFormat& format)
{
    if (isG711FormatTag(format.tag))
        return uint64_t{format.sampleRate} * format.channelCount();
    const bool inBlocks = format.speechBlockAlignment() != 0 || format.statesAdpcmBlocks();
    return format.tag == MediaBase::WaveFormatTag::kPcm || inBlocks ? format.bytesPerSecond() : 0;
}

} // namespace

CAsfPacket::CAsfPacket(ContainerType type, const PackageCallbacks& callbacks)
    : CPackage(type, callbacks), m_buffer(this->callbacks()), m_headers{.broadcast = type == ContainerType::AsfStream}
{
    m_buffer.reserve(kBufferSize);
    if (m_headers.broadcast)
        m_headers.audio = kDefaultAudio;
}

bool CAsfPacket::carries(const PackageFrameInfo& frame) const
{
    if (frame.frameType == FrameType::Video) {
        // Players read no H.265 from ASF.
        return frame.encodeType != EncodeType::H265 && BitmapFormat::compressionOf(frame.encodeType, "M4S2")[0] != '\0';
    }
    const WaveFormat format = WaveFormat::of(frame);
    if (format.tag == 0)
        return false;
    // The broadcast form states its sound once, in headers that are never written again: other sound would be
    // played as if it were that.
    if (!m_headers.broadcast || (!started() && m_soundBeforePictures.empty()))
        return true;
    const WaveFormat& stated = *m_headers.audio;
    return stated.tag == format.tag && stated.sampleRate == format.sampleRate &&
           stated.channelCount() == format.channelCount() && stated.bitsPerSample == format.bitsPerSample;
}

int CAsfPacket::InputFrame(const PackageFrameInfo& frame)
{
    if (frame.frameType != FrameType::Video || frame.payload().empty() || !carries(frame))
        return pack(frame);
    if (m_firstPicture) {
        if (const int result = packFirstPicture(&frame); result != kOk)
            return result;
    } else if (waitsForTheNext(frame)) {
        m_firstPicture = FirstPicture{frame, copyOf(frame.payload())};
        m_firstPicture->frame.setPayload(m_firstPicture->data);
        return kOk;
    }
    return pack(frame);
}

bool CAsfPacket::waitsForTheNext(const PackageFrameInfo& picture) const
{
    return !started() && picture.encodeType == EncodeType::Mpeg2 && isSyncPicture(picture.frameSubtype) &&
           picture.presentationTime >= 0 && !picture.statesReordering() && picture.reorderFrames == 0;
}

int CAsfPacket::packFirstPicture(const PackageFrameInfo* next)
{
    FirstPicture first = std::move(*m_firstPicture);
    m_firstPicture.reset();
    first.frame.setPayload(first.data);
    // Where the next picture is shown after it is decoded, the first was held back by a decoder as well: it is shown
    // by its presentation time, a picture's length after it is decoded, and the pictures behind it by theirs.
    if (next && next->statesReordering())
        first.frame.reorderFrames = 1;
    return pack(first.frame);
}

int CAsfPacket::pack(const PackageFrameInfo& frame)
{
    const size_t startRoom = started() ? 0 : m_soundBeforePictures.size();
    const MutableByteView room =
        m_buffer.reserve(kAsfHeadersSize + AsfHeaders::kSoundTimesSize +
                         asfPacketsFor(frame.payload().size(), true) * kAsfPacketSize + startRoom);
    if (frame.payload().empty() || room.empty())
        return kFailed;

    ByteWriter out(room);
    const bool starts = !started();
    if (frame.frameType == FrameType::Video && carries(frame)) {
        packVideo(frame, out);
        if (starts && started() && m_headers.broadcast)
            stateStart(room);
    } else if (frame.frameType == FrameType::Audio && carries(frame)) {
        // Sound before the first key picture waits for it, unless there is too much of it.
        if (!started() && !m_soundBeforePictures.hold(frame))
            return kFailed;
        packAudio(frame, out);
    } else {
        return kFailed;
    }
    if (out.position() > 0)
        m_position += outputAt(m_position, room.first(out.position()));
    writeReleased();
    return kOk;
}

int CAsfPacket::WriteTail()
{
    if (m_firstPicture)
        packFirstPicture(nullptr);
    // Sound that never saw a picture cannot be placed: the caller is told that it was left out.
    if (!started())
        return m_soundBeforePictures.empty() ? kOk : kFailed;
    // The last reference picture waiting is shown after the B pictures behind it.
    releaseHeld(static_cast<uint32_t>(m_videoClock.end() / 90) + m_leadMs);
    writeReleased();
    if (m_headers.broadcast)
        return kOk;
    Bytes bytes;
    ByteWriter out(bytes);
    writeAsfSimpleIndex(out, m_index);
    m_position += outputAt(m_position, bytes);

    bytes.clear();
    m_headers.fileSize = m_position;
    m_headers.startMs = m_firstShownMs.value_or(0);
    writeAsfHeaders(out, m_headers);
    outputAt(0, bytes);
    return kOk;
}

int CAsfPacket::Close()
{
    m_index.clear();
    return kOk;
}

/// The first one gives the headers. Answers what belongs in the packets.
ByteView CAsfPacket::takeKeyFrame(const PackageFrameInfo& frame, ByteWriter& out)
{
    Mpeg4KeyFrame parts{.picture = frame.payload()};
    if (frame.encodeType == EncodeType::Mpeg4)
        parts = splitMpeg4KeyFrame(frame.payload(), {MediaBase::Mpeg4Code::kFirstVideoObject},
                                   {MediaBase::Mpeg4Code::kVop});

    if (!started()) {
        m_headers.creationTime = currentTime();
        m_headers.video = {BitmapFormat::compressionOf(frame.encodeType, "M4S2"), frame.width, frame.height};
        m_headers.frameDuration = frame.frameDurationOrDefault();
        m_headers.pixelAspect = {frame.pixelAspectWidth, frame.pixelAspectHeight};
        m_showsByPresentationTimes = frame.hidesReordering();
        m_holdsReferences =
            frame.encodeType == EncodeType::Mpeg4 && frame.presentationTime < 0 && frame.reorderFrames > 0;
        m_headers.presentationTimes = frame.statesReordering() || m_showsByPresentationTimes || m_holdsReferences;
        // Sound that may still come is timed as the pictures are: its packets are laid out from here on.
        m_headers.soundTimes = m_headers.presentationTimes;
        m_keepsConfigurationInFrames = parts.configuration.size() > asfCodecDataRoom(m_headers.presentationTimes);
        if (!m_keepsConfigurationInFrames)
            m_headers.codecData = copyOf(parts.configuration);
        writeAsfHeaders(out, m_headers);
    }
    m_frameDuration = frame.frameDurationOrDefault();

    const ByteView picture = m_keepsConfigurationInFrames ? frame.payload() : parts.picture;
    m_lastKeyFrame = {static_cast<uint32_t>(m_headers.packets),
                      static_cast<uint16_t>(asfPacketsFor(picture.size(), m_headers.presentationTimes))};
    return picture;
}

void CAsfPacket::packVideo(const PackageFrameInfo& frame, ByteWriter& out)
{
    const bool isKeyFrame = isSyncPicture(frame.frameSubtype);
    const bool starts = !started();
    const ByteView picture = isKeyFrame ? takeKeyFrame(frame, out) : frame.payload();
    if (!started())
        return;

    if (!m_firstDecodeTime)
        m_firstDecodeTime = frame.decodingBegins();
    m_soundGaps.picture(frame.presentationTime);
    if (starts)
        writeSoundBeforePictures(frame, out);
    constexpr int64_t kTicksPerMs = 90;
    const auto decodedMs = static_cast<uint32_t>(m_videoClock.timeOf(frame) / kTicksPerMs);
    const uint32_t timeMs = decodedMs + m_leadMs;
    // Untimed MPEG-4 with B VOPs: a B VOP is shown as it is decoded, any other VOP once the next of those is decoded.
    // It waits for that one, with the B VOPs behind it.
    if (m_holdsReferences) {
        if (frame.frameSubtype != FrameSubType::B)
            releaseHeld(timeMs);
        m_held.push_back({copyOf(picture), isKeyFrame, timeMs});
        return;
    }
    // Reordered pictures are sent in the order decoded and shown as much later as their times say.
    std::optional<uint32_t> presentationMs;
    if (m_showsByPresentationTimes && frame.presentationTime >= 0 && m_firstDecodeTime)
        presentationMs = static_cast<uint32_t>(std::max<int64_t>(
                             (frame.presentationTime - *m_firstDecodeTime) / kTicksPerMs, decodedMs)) +
                         m_leadMs;
    else if (m_headers.presentationTimes)
        presentationMs = timeMs + static_cast<uint32_t>(frame.shownAfterDecoding() / kTicksPerMs);
    writeObject(out, {AsfStreamNumber::Video, isKeyFrame, ++m_videoObjects, timeMs, picture, presentationMs});
    if (!m_headers.broadcast && m_index.size() * 1000 < timeMs)
        m_index.push_back(m_lastKeyFrame);
    lastsUntil(static_cast<uint64_t>(m_videoClock.end() / kTicksPerMs) + m_leadMs +
               (presentationMs.value_or(timeMs) - timeMs));
}

void CAsfPacket::packAudio(const PackageFrameInfo& frame, ByteWriter& out)
{
    WaveFormat format = WaveFormat::of(frame);
    format.takeBlockSize(frame.dataLength);
    if (format.tag == 0)
        return;
    if (!m_headers.audio || m_headers.broadcast)
        m_headers.audio = format;
    if (!started())
        return;

    // Pictures go in the order decoded, from 0 on, and are shown as long after as a decoder holds them back: the sound
    // begins as far after the first picture's decoding as the source has it.
    if (!std::exchange(m_soundStarted, true)) {
        const std::optional<int64_t> origin =
            m_firstDecodeTime ? std::optional(*m_firstDecodeTime - int64_t{m_leadMs} * 90) : std::nullopt;
        // A stream has stated where it starts: sound that begins ahead of that, once its first picture has gone out,
        // begins there.
        const uint64_t startMs = m_headers.broadcast ? m_headers.startMs : 0;
        m_audioClock.advance(std::max<uint64_t>(frame.millisecondsAfter(origin), startMs), CMediaClock::kMilliseconds);
    }
    const uint64_t bytesPerSecond = codedBytesPerSecond(format);
    // Sound that its codec does not time follows the pictures.
    if (bytesPerSecond != 0) {
        const uint64_t ticksPerSecond = MediaBase::kMpegTicksPerSecond;
        const auto ticks = static_cast<int64_t>(uint64_t{frame.dataLength} * ticksPerSecond / bytesPerSecond);
        if (const int64_t gap = m_soundGaps.before(frame.presentationTime, ticks); gap > 0)
            m_audioClock.advance(static_cast<uint64_t>(gap), ticksPerSecond);
    }
    const auto timeMs = static_cast<uint32_t>(m_audioClock.now());
    const std::optional<Bytes> filed = filedSound(frame);
    writeObject(out,
                {AsfStreamNumber::Audio, true, ++m_audioObjects, timeMs, filed ? ByteView(*filed) : frame.payload(),
                 m_headers.soundTimes ? std::optional(timeMs) : std::nullopt});
    if (bytesPerSecond != 0)
        m_audioClock.advance(frame.dataLength, bytesPerSecond);
    else
        m_audioClock = videoClockInMs();
    lastsUntil(m_audioClock.now());
}

CMediaClock CAsfPacket::videoClockInMs() const
{
    constexpr uint64_t kTicksPerSecond = 90000;
    CMediaClock clock(CMediaClock::kMilliseconds);
    clock.advance(static_cast<uint64_t>(m_videoClock.end()), kTicksPerSecond);
    clock.advance(m_leadMs, CMediaClock::kMilliseconds);
    return clock;
}

void CAsfPacket::stateStart(MutableByteView headers)
{
    // A stream's headers go out with its first key picture, which is shown as late as a decoder holds it back, and
    // with the sound that came before it. Where that picture waits for the next, it is shown as that one is decoded.
    std::optional<uint32_t> firstMs = m_firstShownMs;
    if (!m_held.empty()) {
        const uint32_t shownMs = m_held.front().timeMs + m_frameDuration / 90;
        firstMs = std::min(firstMs.value_or(shownMs), shownMs);
    }
    m_headers.startMs = firstMs.value_or(0);
    ByteWriter out(headers);
    writeAsfHeaders(out, m_headers);
}

void CAsfPacket::writeSoundBeforePictures(const PackageFrameInfo& firstPicture, ByteWriter& out)
{
    // Sound that starts ahead of the first picture keeps its place: the pictures start as much later.
    const int64_t lead = firstPicture.presentationTime < 0 ? int64_t{firstPicture.soundLead}
                                                           : m_soundBeforePictures.leadOver(m_firstDecodeTime);
    m_leadMs = static_cast<uint32_t>(lead / 90);
    m_soundBeforePictures.release([&](const PackageFrameInfo& sound) { packAudio(sound, out); });
    // Readers that seek to a key picture start at its first packet, behind the sound.
    m_lastKeyFrame.firstPacket = static_cast<uint32_t>(m_headers.packets);
}

void CAsfPacket::releaseHeld(uint32_t firstShownMs)
{
    ByteWriter out(m_released);
    const uint32_t frameMs = m_frameDuration / 90;
    for (size_t i = 0; i < m_held.size(); ++i) {
        const Held& picture = m_held[i];
        const uint32_t shownMs = i == 0 ? std::max(firstShownMs, picture.timeMs) : picture.timeMs;
        if (picture.keyFrame)
            m_lastKeyFrame = {static_cast<uint32_t>(m_headers.packets),
                              static_cast<uint16_t>(asfPacketsFor(picture.data.size(), true))};
        writeObject(
            out, {AsfStreamNumber::Video, picture.keyFrame, ++m_videoObjects, picture.timeMs, picture.data, shownMs});
        if (!m_headers.broadcast && m_index.size() * 1000 < picture.timeMs)
            m_index.push_back(m_lastKeyFrame);
        lastsUntil(uint64_t{shownMs} + frameMs);
    }
    m_held.clear();
}

void CAsfPacket::writeReleased()
{
    if (!m_released.empty())
        m_position += outputAt(m_position, m_released);
    m_released.clear();
}

/// Players end the file at its play duration, so that runs to the end of the last picture or sound, not its start.
void CAsfPacket::lastsUntil(uint64_t timeMs)
{
    m_headers.durationMs = std::max(m_headers.durationMs, timeMs);
}

void CAsfPacket::writeObject(ByteWriter& out, const AsfMediaObject& object)
{
    writeAsfPackets(out, object);
    const uint32_t shownMs = object.presentationMs.value_or(object.timeMs);
    m_firstShownMs = std::min(m_firstShownMs.value_or(shownMs), shownMs);
    m_headers.packets += asfPacketsFor(object.data.size(), object.presentationMs.has_value());
}

} // namespace Zarvo::StreamPackage
