/*
 * Wraps each media frame into one complete ZVAV frame, written either to a buffer of the object or
 * to a packet of the caller, and hands the result to output(). Both ways run through pack(), which
 * checks the frame, encrypts the named range, builds the extension records and then the header.
 * Between frames the object keeps the latest video format, two sequence counters, the clock and
 * the cipher. WriteHeader() sets the start time that the dates are counted from, so it belongs
 * before the first frame.
 */
#include "streampackage/zvav/ZavPacket.h"

#include "infra/Packet.h"
#include "streampackage/HeaderValues.h"

#include <array>

namespace Zarvo::StreamPackage {

using MediaBase::ByteWriter;
using MediaBase::ZVAVFrameHeader;
using MediaBase::ZVAVFrameType;

namespace {

constexpr uint8_t kChannel = 1;
// The most that can be added around a payload.
constexpr size_t kMaxEnvelopeSize =
    MediaBase::kZVAVHeaderSize + MediaBase::kZVAVMaxExtensionSize + MediaBase::kZVAVTrailerSize;

// The codec is tested first, so a JPEG picture is typed as Jpeg even when its subtype is I. A
// subtype without a match gives the zero type.
ZVAVFrameType videoFrameType(FrameSubType subtype, EncodeType codec)
{
    if (codec == EncodeType::Jpeg)
        return ZVAVFrameType::Jpeg;
    if (StreamParser::isKeyFrame(subtype))
        return ZVAVFrameType::IFrame;
    if (subtype == FrameSubType::P || subtype == FrameSubType::PVariant1)
        return ZVAVFrameType::PFrame;
    return subtype == FrameSubType::B ? ZVAVFrameType::BFrame : ZVAVFrameType{};
}

// Tells apart pictures that share a frame type: I, IVariant1 and IVariant2 all go out as IFrame,
// with 0, 1 and 2 here.
uint8_t videoVariant(FrameSubType subtype)
{
    if (subtype == FrameSubType::IVariant1 || subtype == FrameSubType::PVariant1)
        return 1;
    return subtype == FrameSubType::IVariant2 ? 2 : 0;
}

/// Whether the frame's milliseconds are a time: a frame of a source with a clock may be shown at 0. Others stamped 0
/// have none, and are timed by their count.
bool isStamped(const PackageFrameInfo& frame)
{
    return frame.timestamp != 0 || frame.presentationTime >= 0;
}

} // namespace

int CZavPacket::WriteHeader(const PackageStartInfo* /*startInfo*/)
{
    // Both times start equal, so sound without a time of its own that comes before any picture is
    // dated to the start. The counters and the video format are not reset.
    m_startTime = m_frameTime = currentTime();
    return kOk;
}

int CZavPacket::InputFrame(const PackageFrameInfo& frame)
{
    m_frame.clear();
    ByteWriter out(m_frame);
    if (!pack(frame, out))
        return kFailed;
    // The next call overwrites this buffer.
    output(m_frame);
    return kOk;
}

int CZavPacket::PackFrameToPacket(const PackageFrameInfo& frame, Memory::CPacket& packet)
{
    ByteWriter out(MutableByteView(packet.data(), packet.capacity()));
    // The capacity is tested before pack() runs, so a packet that is too small uses up no sequence
    // number and the same frame can be tried again with a larger one.
    if (packet.capacity() < frame.dataLength + kMaxEnvelopeSize || !pack(frame, out))
        return kFailed;
    packet.setUsedSize(out.position());
    output(packet.view());
    return kOk;
}

int CZavPacket::SetEncrypt(EncryptType type, ByteView key)
{
    // The old cipher goes first, so another type or an empty key switches encryption off and still
    // returns kOk.
    m_cipher.reset();
    if (type == EncryptType::Aes && !key.empty()) {
        m_cipher = std::make_unique<CAes>();
        m_cipher->SetKey(key);
    }
    return kOk;
}

bool CZavPacket::pack(const PackageFrameInfo& frame, ByteWriter& out)
{
    if (!accept(frame))
        return false;
    const bool encrypted = wantsEncryption(frame) && encrypt(frame);
    // Chosen before the records are written, because their checksum must match the bytes that
    // leave.
    const ByteView body = encrypted ? ByteView(m_encryptedBody) : frame.payload();
    // Only sound and data can get here without a format, since accept() refuses video until there
    // is one. Their records then see zeros.
    const ZavVideoFormat video = m_video.value_or(ZavVideoFormat{});

    std::array<uint8_t, MediaBase::kZVAVMaxExtensionSize> extensions{};
    ByteWriter records(extensions);
    writeZavExtensions(records, frame, video, body, encrypted);

    // Each packed frame advances exactly one counter. For video this call also sets m_frameTime,
    // so it must come before secondsOf() below.
    ZVAVFrameHeader header =
        frame.frameType == FrameType::Video ? nextVideoHeader(frame, video) : nextOtherHeader(frame);
    header.channel = kChannel;
    header.dateTime = packDateTime(frame.utcTime != 0 ? frame.utcTime : secondsOf(frame));
    MediaBase::writeZVAVFrame(out, header, ByteView(extensions).first(records.position()), body);
    return true;
}

// accept() and pack() both ask this, so the range that gets encrypted is one that has been
// checked.
bool CZavPacket::wantsEncryption(const PackageFrameInfo& frame) const
{
    return m_cipher && frame.frameType != FrameType::Data && frame.encryptLength != 0;
}

/// Whether the frame can be packed. A key picture leaves its format for the frames after it.
bool CZavPacket::accept(const PackageFrameInfo& frame)
{
    if (frame.payload().empty())
        return false;
    // Sending such a frame in the clear would betray the caller.
    if (wantsEncryption(frame) && uint64_t{frame.encryptOffset} + frame.encryptLength > frame.dataLength)
        return false;
    if (frame.frameType != FrameType::Video)
        return frame.frameType == FrameType::Audio || frame.frameType == FrameType::Data;

    // Reached only after the checks above, so a refused key picture does not replace the format in
    // use.
    if (isSyncPicture(frame.frameSubtype))
        m_video = {frame.encodeType, frame.deinterlace, frame.width, frame.height, frame.frameRate};
    return m_video.has_value();
}

bool CZavPacket::encrypt(const PackageFrameInfo& frame)
{
    m_encryptedBody.assign(frame.payload().begin(), frame.payload().end());
    // subspan() needs a range inside the payload, which accept() has made sure of: with 1000 bytes
    // and an offset of 200, the length is at most 800. Input and output are the same range of the
    // copy, so the caller's payload stays as it was.
    const MutableByteView range = MutableByteView(m_encryptedBody).subspan(frame.encryptOffset, frame.encryptLength);
    return m_cipher->Encrypt(range, range);
}

ZVAVFrameHeader CZavPacket::nextVideoHeader(const PackageFrameInfo& frame, const ZavVideoFormat& video)
{
    ZVAVFrameHeader header{.type = videoFrameType(frame.frameSubtype, video.encodeType),
                           .subtype = videoVariant(frame.frameSubtype),
                           .sequence = m_videoSequence++};
    if (!isStamped(frame) && video.frameRate != 0) {
        // Widened to 64 bits so that the multiplication by 1000 below cannot overflow. At 25
        // frames per second, picture 30 gets the start time plus 1 second and a timestamp of 1200.
        const int64_t count = header.sequence;
        m_frameTime = m_startTime + count / video.frameRate;
        header.timestamp = m_lastVideoMilliseconds = static_cast<uint16_t>(count * 1000 / video.frameRate);
    } else {
        m_frameTime = m_startTime + frame.timestamp / 1000;
        // Keeps the low 16 bits: 70000 ms gives 70 whole seconds above and 4464 here.
        header.timestamp = static_cast<uint16_t>(frame.timestamp);
    }
    return header;
}

/// The whole seconds that go with the frame's milliseconds: a sound frame with a time of its own may lie on the other
/// side of a second's boundary from the latest picture.
int64_t CZavPacket::secondsOf(const PackageFrameInfo& frame) const
{
    // With the latest picture at 1990 ms and a sound at 2010 ms, the sound gets second 2, while
    // m_frameTime still stands at second 1.
    if (frame.frameType != FrameType::Video && isStamped(frame))
        return m_startTime + frame.timestamp / 1000;
    return m_frameTime;
}

ZVAVFrameHeader CZavPacket::nextOtherHeader(const PackageFrameInfo& frame)
{
    const bool isAudio = frame.frameType == FrameType::Audio;
    // Data frames pass the device's own number through as the subtype, cut to one byte. A frame
    // without a time takes the milliseconds last worked out from the picture count.
    return {.type = isAudio ? ZVAVFrameType::Audio : ZVAVFrameType::Assist,
            .subtype = isAudio ? uint8_t{0} : static_cast<uint8_t>(frame.frameSubtype),
            .sequence = m_otherSequence++,
            .timestamp = isStamped(frame) ? static_cast<uint16_t>(frame.timestamp) : m_lastVideoMilliseconds};
}

} // namespace Zarvo::StreamPackage
