#include "streampackage/flv/FlvPacket.h"

#include "streampackage/AnnexB.h"

#include <algorithm>
#include <vector>

namespace Zarvo::StreamPackage {

namespace {

constexpr size_t kBufferSize = size_t{2} * 1024 * 1024;

/// More than the start of the file and the headers of two tags.
constexpr size_t kHeadersSize = 512;

} // namespace

CFlvPacket::CFlvPacket(ContainerType type, const PackageCallbacks& callbacks)
    : CPackage(type, callbacks), m_buffer(this->callbacks())
{
    m_buffer.reserve(kBufferSize);
}

int CFlvPacket::InputFrame(const PackageFrameInfo& frame)
{
    const bool isVideo = frame.frameType == FrameType::Video;
    const size_t tagRoom = kHeadersSize + maxLengthPrefixedSize(frame.dataLength);
    if (frame.payload().empty() || (!isVideo && frame.frameType != FrameType::Audio) || tagRoom > CFlvTag::kMaxDataSize)
        return kFailed;
    // What FLV, as written here, does not carry is refused: its PCM has 8 or 16 bits, at one of four rates.
    const auto pcmCarried = [&] {
        return (frame.encodeType == EncodeType::Pcm8 || frame.encodeType == EncodeType::Pcm16) &&
               (frame.bitsPerSample == 8 || frame.bitsPerSample == 16) &&
               std::ranges::find(kFlvSampleRates, frame.sampleRate) != std::end(kFlvSampleRates);
    };
    if (isVideo ? !StreamParser::isH264(frame.encodeType) : !pcmCarried())
        return kFailed;
    // Sound before the first key picture waits for it, unless there is too much of it.
    if (!isVideo && !started())
        return m_soundBeforePictures.hold(frame) ? kOk : kFailed;
    // The first picture's parameter sets are written twice.
    const size_t startRoom = started() ? 0 : frame.dataLength + m_soundBeforePictures.size();
    const MutableByteView room = m_buffer.reserve(tagRoom + startRoom + m_waiting.size());
    if (room.empty())
        return kFailed;

    ByteWriter out(room);
    if (isVideo) {
        packVideo(frame, out);
    } else {
        // Sound timed beside timed pictures keeps the order in which the source gives them.
        if (frame.presentationTime >= 0 && m_firstPictureTime >= 0)
            m_waiting.release(out);
        packAudio(frame, out);
        m_waiting.release(out);
    }
    if (out.position() > 0)
        append(room.first(out.position()));
    return kOk;
}

int CFlvPacket::WriteTail()
{
    constexpr double kTicksPerSecond = 90000;

    // Sound that never saw a picture cannot be placed: the caller is told that it was left out.
    if (!started())
        return m_soundBeforePictures.empty() ? kOk : kFailed;
    Bytes bytes;
    ByteWriter out(bytes);
    m_waiting.release(out);
    if (isStream()) {
        if (!bytes.empty())
            append(bytes);
        return kOk;
    }
    const int64_t end = m_clock.end() + int64_t{m_leadMs} * 90;
    {
        const CFlvTag tag(out, FlvTagType::Video, inMs(end));
        writeAvcTagHeader(out, true, FlvPacketType::EndOfSequence);
    }
    append(bytes);

    bytes.clear();
    m_metadata.duration = static_cast<double>(end) / kTicksPerSecond;
    writeFlvStart(out, m_metadata, m_metadata.hasAudio);
    outputAt(0, bytes);
    return kOk;
}

void CFlvPacket::start(const PackageFrameInfo& keyFrame, ByteWriter& out)
{
    m_frameRate = keyFrame.frameRateOrDefault();
    m_firstPictureTime = keyFrame.presentationTime;
    m_showsByPresentationTimes = keyFrame.hidesReordering();
    if (keyFrame.statesReordering() || m_showsByPresentationTimes)
        m_firstDecodeTime = keyFrame.decodingBegins();
    // A stated frame length tells rates that are not whole, such as 12.5, 30000/1001 or a picture every two seconds.
    constexpr double kTicksPerSecond = 90000;
    m_metadata.frameRate = keyFrame.frameDuration != 0 ? kTicksPerSecond / keyFrame.frameDuration : m_frameRate;
    m_metadata.width = keyFrame.width;
    m_metadata.height = keyFrame.height;
    writeFlvStart(out, m_metadata, isStream());

    const CFlvTag tag(out, FlvTagType::Video, 0);
    writeAvcTagHeader(out, true, FlvPacketType::Configuration);
    writeAvcDecoderConfiguration(out, extractSps(keyFrame.payload()), extractPps(keyFrame.payload()));
}

void CFlvPacket::packVideo(const PackageFrameInfo& frame, ByteWriter& out)
{
    const bool isKeyFrame = StreamParser::isKeyFrame(frame.frameSubtype);
    if (!StreamParser::isH264(frame.encodeType) || (!started() && !isKeyFrame))
        return;
    const bool soundBefore = !started() && !m_soundBeforePictures.empty();
    if (!started()) {
        start(frame, out);
        if (soundBefore) {
            writeFirstPictureWithSound(frame, isKeyFrame, out);
            return;
        }
        // Untimed sound beside pictures that a decoder holds back (untimed ones, or an AVI's, timed by their order)
        // starts at the first one's decoding, before it is shown: its first tag goes first.
        if (frame.heldBack() > 0)
            m_waiting.hold();
    }
    m_waiting.picture(out, [&](ByteWriter& tags) { writePicture(frame, isKeyFrame, tags); });
}

void CFlvPacket::writeFirstPictureWithSound(const PackageFrameInfo& firstPicture, bool isKeyFrame, ByteWriter& out)
{
    // Readers start the file when its first tag is shown: they cut the sound before the picture's, and show the
    // pictures before a later tag of sound at that tag's time, the first ones at once. The sound that came before goes
    // first as far as it starts no later than the picture is shown; the rest follows the picture.
    placeSoundBeforePictures(firstPicture);
    Bytes sound;
    ByteWriter soundTags(sound);
    std::vector<std::pair<uint32_t, size_t>> soundStarts; // The time of each tag, and where it begins.
    m_soundBeforePictures.release([&](const PackageFrameInfo& frame) {
        const uint32_t time = soundTimeOf(frame);
        soundStarts.emplace_back(time, soundTags.position());
        writeSound(frame, time, soundTags);
    });
    Bytes picture;
    ByteWriter pictureTag(picture);
    const int64_t shownMs = writePicture(firstPicture, isKeyFrame, pictureTag);
    const auto later = std::ranges::find_if(soundStarts, [&](const auto& start) { return start.first > shownMs; });
    const size_t ahead = later == soundStarts.end() ? sound.size() : later->second;
    out.bytes(ByteView(sound).first(ahead));
    out.bytes(picture);
    out.bytes(ByteView(sound).subspan(ahead));
}

void CFlvPacket::placeSoundBeforePictures(const PackageFrameInfo& firstPicture)
{
    // Sound that starts ahead of the first picture keeps its place: the pictures start as much later. Untimed sound
    // that comes before untimed pictures plays from the start until the first of them.
    const bool untimedLead = firstPicture.presentationTime < 0 && firstPicture.soundLead > 0;
    m_leadMs = untimedLead ? inMs(firstPicture.soundLead)
                           : inMs(m_soundBeforePictures.leadOver(m_firstDecodeTime.value_or(m_firstPictureTime)));
    m_lastPictureMs = untimedLead ? 0 : m_leadMs;
}

int64_t CFlvPacket::writePicture(const PackageFrameInfo& frame, bool isKeyFrame, ByteWriter& out)
{
    constexpr int64_t kTicksPerMs = 90;
    const uint32_t decodedMs = inMs(m_clock.timeOf(frame));
    const uint32_t time = m_lastPictureMs = decodedMs + m_leadMs;
    // Pictures without times are shown as long after their decoding as a decoder holds them back.
    const bool untimed = frame.presentationTime < 0;
    int64_t compositionMs = m_firstDecodeTime || untimed ? frame.shownAfterDecoding() / kTicksPerMs : 0;
    if (m_showsByPresentationTimes && frame.presentationTime >= 0)
        compositionMs = std::max<int64_t>((frame.presentationTime - *m_firstDecodeTime) / kTicksPerMs - decodedMs, 0);
    const CFlvTag tag(out, FlvTagType::Video, time);
    writeAvcTagHeader(out, isKeyFrame, FlvPacketType::Media, static_cast<int32_t>(compositionMs));
    annexBToLengthPrefixed(frame.payload(), out);
    return time + compositionMs;
}

void CFlvPacket::packAudio(const PackageFrameInfo& frame, ByteWriter& out)
{
    if (!started() || (frame.encodeType != EncodeType::Pcm8 && frame.encodeType != EncodeType::Pcm16))
        return;
    writeSound(frame, soundTimeOf(frame), out);
}

uint32_t CFlvPacket::soundTimeOf(const PackageFrameInfo& frame)
{
    // Other sound runs by its samples: a frame of sound may last longer than a picture, so its place among the
    // pictures tells its time no closer than one picture. Beside pictures timed by their order, as in AVI, it begins
    // with the first picture's decoding, for where the muxer put it says nothing of its time and reordered pictures
    // come ahead of it by as many as a decoder holds back; beside untimed pictures, with the picture that it follows.
    const bool timed = frame.presentationTime >= 0 && m_firstPictureTime >= 0;
    if (!m_soundStartMs && !timed)
        m_soundStartMs = m_firstPictureTime >= 0 ? m_leadMs : m_lastPictureMs;
    if (!timed)
        return static_cast<uint32_t>(m_soundStartMs.value_or(0) + m_soundClock.now());
    // Where the source times both, the sound keeps its distance to the pictures, which may come well ahead of it.
    constexpr int64_t kTicksPerMs = 90;
    const int64_t origin = m_firstDecodeTime.value_or(m_firstPictureTime) - int64_t{m_leadMs} * kTicksPerMs;
    const int64_t placed = frame.presentationTime - m_clock.closedBefore(frame.presentationTime);
    const auto time = static_cast<uint32_t>(std::max<int64_t>(placed - origin, 0) / kTicksPerMs);
    // Untimed sound after it, as the kit's own frames bring beside pictures timed by their order, follows it.
    if (!m_soundStartMs)
        m_soundStartMs = time;
    return time;
}

void CFlvPacket::writeSound(const PackageFrameInfo& frame, uint32_t time, ByteWriter& out)
{
    m_metadata.hasAudio = true;
    m_metadata.audioSampleRate = frame.sampleRate;
    m_metadata.audioSampleSize = frame.bitsPerSample;
    m_metadata.stereo = frame.channels == 2;

    const uint64_t bytesPerSecond =
        uint64_t{frame.sampleRate} * (frame.bitsPerSample == 16 ? 2 : 1) * (m_metadata.stereo ? 2 : 1);
    const CFlvTag tag(out, FlvTagType::Audio, time);
    writePcmTagHeader(out, frame.sampleRate, frame.bitsPerSample, m_metadata.stereo);
    out.bytes(frame.payload());
    if (bytesPerSecond != 0)
        m_soundClock.advance(frame.dataLength, bytesPerSecond);
}

size_t CFlvPacket::soundTagSize(ByteView sound)
{
    return kHeadersSize + sound.size();
}

void CFlvPacket::append(ByteView tags)
{
    m_metadata.fileSize += output(tags);
}

} // namespace Zarvo::StreamPackage
