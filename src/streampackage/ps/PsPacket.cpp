/*
 * Turns frames into program stream and hands the bytes to the output, one piece for each frame
 * that yields any. Frames first gather in m_waiting; release() packs them, sound moved ahead, and
 * later ones go straight through packNow(). Every path ends in pack(), which picks the method of
 * the flavour in m_packaging and passes on what it wrote. The flavour may hold sound back itself,
 * so room is reckoned with HeldSize() and WriteTail() has to come last.
 */
#include "streampackage/ps/PsPacket.h"

#include "infra/Packet.h"
#include "mediabase/Pes.h"
#include "streampackage/ps/GaysPsPacket.h"
#include "streampackage/ps/ProgramStream.h"
#include "streampackage/ps/ZvPsPacket.h"

#include <optional>

namespace Zarvo::StreamPackage {

namespace {

constexpr size_t kBufferSize = size_t{3} * 1024 * 1024;

std::unique_ptr<IPSPackaging> packagingFor(ContainerType type)
{
    if (type == ContainerType::PsZv)
        return std::make_unique<CZvPsPacket>();
    if (type == ContainerType::PsGays)
        return std::make_unique<CGaysPsPacket>();
    // Any type but the two above gets this flavour.
    return std::make_unique<CStdsPsPacket>();
}

} // namespace

uint64_t IPSPackaging::AudioDuration(const PackageFrameInfo& frame)
{
    if (frame.encodeType != EncodeType::Aac && !StreamParser::isMpegAudio(frame.encodeType))
        return 0;
    // The headers of the codec's frames tell how long they last: a frame of sound may hold more than one of them, and
    // the bits that it states may be those of the sound that it was encoded from.
    const MpegStreamType type = frame.encodeType == EncodeType::Aac ? MpegStreamType::Aac : MpegStreamType::MpegAudio;
    // Measured length wins; the stated format below serves only where no header could be read.
    if (const std::optional<uint64_t> ticks = soundTicks(type, frame.payload()))
        return *ticks;
    const uint64_t bitRate = uint64_t{frame.sampleRate} * frame.bitsPerSample * frame.channels;
    // One unstated field makes the product 0, which must not reach the division.
    if (bitRate == 0)
        return 0;
    const uint64_t decodedBytes = frame.encodeType == EncodeType::Aac ? 2048 : 2304;
    return decodedBytes * 8 * MediaBase::kMpegTicksPerSecond / bitRate;
}

CPsPacket::CPsPacket(ContainerType type, const PackageCallbacks& callbacks)
    : CPackage(type, callbacks), m_packaging(packagingFor(type)), m_buffer(this->callbacks())
{
    m_buffer.reserve(kBufferSize);
}

int CPsPacket::InputFrame(const PackageFrameInfo& frame)
{
    if (!m_waiting.waiting())
        return packNow(frame);
    // Checked before holding, so that the caller learns of a refusal with the frame itself. kOk
    // for a held frame only means that it waits.
    if (!takes(frame))
        return kFailed;
    return m_waiting.hold(frame) ? release() : kOk;
}

bool CPsPacket::takes(const PackageFrameInfo& frame) const
{
    const bool isAudio = frame.frameType == FrameType::Audio;
    if (frame.payload().empty() || (!isAudio && frame.frameType != FrameType::Video))
        return false;
    // Pictures that the maps cannot name would go under H.264's type, where players find none.
    return isAudio || isMpegSystemsVideo(frame.encodeType);
}

int CPsPacket::release()
{
    std::optional<int> sound;
    int last = kOk;
    const bool untimedSoundFirst = !m_packaging->HoldsPicturesForUntimedSound();
    for (const Waiting::Held& each : m_waiting.releaseSoundFirst(
             [](const PackageFrameInfo& picture) { return StreamParser::isKeyFrame(picture.frameSubtype); },
             untimedSoundFirst)) {
        last = packNow(each.frame);
        if (each.frame.frameType == FrameType::Audio)
            sound = last;
    }
    // The last sound's result outweighs that of the pictures: if the flavour refuses the sound and
    // the key frame after it succeeds, the answer is still kFailed. A failure does not stop the
    // frames behind it.
    return sound.value_or(last);
}

int CPsPacket::packNow(const PackageFrameInfo& frame)
{
    return pack(frame, m_buffer.reserve(maxProgramStreamSize(frame.payload()) + m_packaging->HeldSize()));
}

int CPsPacket::WriteTail()
{
    // Goes before PackEnd, because frames released here may leave sound in the flavour that
    // PackEnd then writes.
    release();
    Bytes rest;
    ByteWriter out(rest);
    m_packaging->PackEnd(out);
    if (!rest.empty())
        output(rest);
    return kOk;
}

int CPsPacket::PackFrameToPacket(const PackageFrameInfo& frame, Memory::CPacket& packet)
{
    // Tested before release(), so that a packet too small leaves the waiting frames where they
    // are.
    if (packet.capacity() < maxProgramStreamSize(frame.payload()) + m_packaging->HeldSize())
        return kFailed;
    // The caller takes this frame's bytes from its packet: nothing waits any more.
    release();
    return pack(frame, {packet.data(), packet.capacity()});
}

int CPsPacket::pack(const PackageFrameInfo& frame, MutableByteView room)
{
    // Frames that come straight from InputFrame or PackFrameToPacket have not been checked yet.
    if (room.empty() || !takes(frame))
        return kFailed;

    const bool isAudio = frame.frameType == FrameType::Audio;
    const bool isKeyFrame = StreamParser::isKeyFrame(frame.frameSubtype);
    ByteWriter out(room);
    if (isAudio) {
        if (!m_packaging->PackAudio(frame, out))
            return kFailed;
    } else if (isKeyFrame) {
        // A key frame starts the stream. Until one or some sound has come, other pictures are
        // dropped and still answer kOk.
        m_packaging->PackKeyFrame(frame, out);
    } else if (m_started) {
        m_packaging->PackFrame(frame, out);
    }
    // Sound that the flavour refuses has returned above and does not start the stream.
    m_started = m_started || isAudio || isKeyFrame;

    // If the room ran out, nothing is output rather than a piece that is cut short.
    if (!out.ok())
        return kFailed;
    // Nothing is written for a dropped picture or for sound that the flavour holds back; both
    // count as success.
    if (out.position() > 0)
        output(room.first(out.position()));
    return kOk;
}

} // namespace Zarvo::StreamPackage
