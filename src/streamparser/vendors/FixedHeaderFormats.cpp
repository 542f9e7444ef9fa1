/*
 * Reads the frame headers of several recorder formats. Each readHeader gets a reader placed behind
 * the start word and returns the header's size, a record of what the fields tell and, where the
 * format states one, the length of the whole frame; nullopt refuses the header. Some formats also
 * step in elsewhere: processFrame picks up settings that hold for later frames, and deliverFrame
 * trims or joins payloads before a frame leaves.
 */
#include "streamparser/vendors/FixedHeaderFormats.h"

#include "streamparser/core/DateTime.h"

namespace Zarvo::StreamParser {

using MediaBase::ByteReader;

namespace {

constexpr ParserFrameInfo kVideo{.frameType = FrameType::Video};
constexpr ParserFrameInfo kAudio{.frameType = FrameType::Audio};

constexpr ParserFrameInfo monoAudio(int32_t sampleRate)
{
    return {.frameType = FrameType::Audio, .sampleRate = sampleRate, .bitsPerSample = 16, .channels = 1};
}

/// Passes over the bytes, whose meaning is not known, up to `offset` from the start word's first byte.
ByteReader& seek(ByteReader& in, size_t offset)
{
    // Offsets count from the start word, but the reader begins behind its four bytes: seek(in, 13)
    // on a fresh reader skips 9. Offsets must be sought in rising order, since the unsigned
    // difference would wrap for one already passed.
    in.skip(offset - kWordSize - in.position());
    return in;
}

/// For a header whose length field does not count `uncounted` bytes of the frame.
uint64_t lengthPlus(uint32_t field, size_t uncounted)
{
    // The sum is made in 64 bits, so a field of 0xFFFFFFFF plus 16 gives 4294967311 and does not
    // wrap to a small length.
    return uint64_t{field} + uncounted;
}

EncodeType codecByMarker(uint32_t marker)
{
    return marker == fourCc("H264") ? EncodeType::H264 : EncodeType::Unknown;
}

/// What is left of a damaged frame is still worth decoding, without its header.
void dropHeaderOfDamaged(ParserFrameInfo& frame, size_t headerSize)
{
    const ByteView bytes = frame.frameBytes();
    // A frame shorter than its header gets an empty payload.
    if (frame.frameStatus == FrameStatus::NoFrame)
        frame.setPayload(bytes.subspan(std::min(headerSize, bytes.size())));
}

} // namespace

std::optional<size_t> CDaliStream::processFrame(CLogicData& window, size_t pos)
{
    constexpr size_t kMarkerSize = 7;

    if (isNextFrameStart(startWord()))
        return CFixedHeaderStream::processFrame(window, pos);
    // What is no frame start is a text marker that names the codec of the frames behind it. It is
    // passed over whether known or not, and an unknown one leaves m_codec as it was.
    const std::string_view marker = asText(window.span(pos, kMarkerSize));
    if (marker.empty())
        return std::nullopt;
    if (marker == "DALI264")
        m_codec = EncodeType::H264;
    else if (marker == "DALIMP4")
        m_codec = EncodeType::Mpeg4;
    return pos + kMarkerSize;
}

auto CDaliStream::readHeader(ByteReader& in) const -> std::optional<Header>
{
    Header header{.size = headerSize(), .record = kVideo, .codec = m_codec};
    const uint8_t kind = seek(in, 13).u8();
    // The codec from the text marker decides the layout: MPEG-4 has a 16-bit length at offset 14,
    // the others have the time at 16 and a 32-bit length at 20.
    if (m_codec == EncodeType::Mpeg4) {
        header.frameLength = lengthPlus(in.be16(), header.size);
        return kind <= 1 ? std::optional(header) : std::nullopt;
    }
    const uint32_t seconds = seek(in, 16).be32();
    header.frameLength = lengthPlus(in.be32(), header.size);
    header.record.timestamp = int32_t(seconds);
    header.record.dateTime = localDateTime(seconds);
    return kind == 1 ? std::optional(header) : std::nullopt;
}

void CDaliStream::deliverFrame(ParserFrameInfo& frame)
{
    dropHeaderOfDamaged(frame, headerSize());
    CFixedHeaderStream::deliverFrame(frame);
}

constexpr size_t kDvrHeaderSize = 16;

auto CDvrStream::readHeader(ByteReader& in) const -> std::optional<Header>
{
    return Header{.size = kDvrHeaderSize, .frameLength = lengthPlus(in.le32(), kDvrHeaderSize), .record = kVideo};
}

void CDvrStream::deliverFrame(ParserFrameInfo& frame)
{
    dropHeaderOfDamaged(frame, kDvrHeaderSize);
    CFixedHeaderStream::deliverFrame(frame);
}

auto CH3cStream::readHeader(ByteReader& in) const -> std::optional<Header>
{
    constexpr uint8_t kAudioKind = 0;
    constexpr uint8_t kVideoKind = 6;

    Header header{.size = 24};
    const uint8_t kind = seek(in, 17).u8();
    header.frameLength = lengthPlus(in.le16(), header.size);
    if (kind == kAudioKind)
        header.record = monoAudio(8000);
    else if (kind == kVideoKind)
        header.record = kVideo;
    return header;
}

void CH3cStream::describeFrame(const Header& /*header*/, ParserFrameInfo& frame)
{
    // Video is described once its fragments have been joined.
    if (frame.frameType == FrameType::Audio)
        frame.sequence = nextAudioSequence();
}

// Audio leaves at once, without its header. Video payloads gather in m_fragments until a header
// has the flag 0x80, and only then does the joined picture leave. A record of neither type is
// dropped.
void CH3cStream::deliverFrame(ParserFrameInfo& frame)
{
    constexpr size_t kFlagsOffset = 12;
    constexpr uint8_t kLastFragment = 0x80;

    if (frame.frameType == FrameType::Audio) {
        frame.setFrame(frame.payloadBytes());
        CFixedHeaderStream::deliverFrame(frame);
    } else if (frame.frameType == FrameType::Video) {
        m_fragments.append(frame.payloadBytes());
        if (!(frame.frameBytes()[kFlagsOffset] & kLastFragment))
            return;
        // The joined bytes no longer lie in the window, so m_copies takes them over and the frame
        // points at its copy.
        frame.setFrameAndPayload(m_copies.adopt(m_fragments.take()));
        if (!frame.payload)
            return;
        // The base is called by name because this class's own describeFrame leaves video alone.
        CFixedHeaderStream::describeFrame({.codec = EncodeType::H264}, frame);
        CFixedHeaderStream::deliverFrame(frame);
    }
}

std::optional<size_t> CHengYiStream::processFrame(CLogicData& window, size_t pos)
{
    constexpr size_t kFileHeaderSize = 19;

    if (isNextFrameStart(startWord())) {
        m_started = true;
        return CFixedHeaderStream::processFrame(window, pos);
    }
    if (!window.has(pos, kFileHeaderSize))
        return std::nullopt;
    // This start word opens a file header, whose two rates are stored because readHeader needs
    // them for the frames that follow.
    ByteReader in(window.from(pos + kWordSize));
    m_frameRate = seek(in, 10).le16();
    m_sampleRate = in.le16();
    m_started = true;
    return pos + kWordSize;
}

auto CHengYiStream::readHeader(ByteReader& in) const -> std::optional<Header>
{
    constexpr uint8_t kAudioKind = 8;

    const uint8_t kind = in.u8();
    const bool video = kind == 1 || kind == 2;
    Header header{.size = 22, .record = video ? kVideo : monoAudio(m_sampleRate)};
    // The length counts from offset 18, behind itself, and so includes the last 4 of the 22 header
    // bytes: a field of 1000 means a frame of 1018 bytes, 996 of them payload.
    header.frameLength = lengthPlus(seek(in, 14).le32(), 18);
    if (m_frameRate != 0)
        header.frameRate = m_frameRate;
    return video || kind == kAudioKind ? std::optional(header) : std::nullopt;
}

void CHengYiStream::describeFrame(const Header& header, ParserFrameInfo& frame)
{
    if (frame.frameType == FrameType::Audio)
        frame.sequence = nextAudioSequence();
    CFixedHeaderStream::describeFrame(header, frame);
}

auto CHuangHeStream::readHeader(ByteReader& in) const -> std::optional<Header>
{
    // The length counts from offset 12: a field of 5032 makes a frame of 5044 bytes, 44 of header
    // and 5000 of payload.
    Header header{.size = 44, .frameLength = lengthPlus(in.le32(), 12), .record = kVideo};
    header.width = seek(in, 22).le16();
    header.height = in.le16();
    header.frameRate = rateOrDefault(seek(in, 28).le16());
    header.record.timestamp = int32_t(seek(in, 36).le32());
    return header;
}

auto CLangChiStream::readHeader(ByteReader& in) const -> std::optional<Header>
{
    constexpr std::string_view kExtensionMarker = "LAUNCHDIGITAL";
    constexpr size_t kPlainSize = 28;
    constexpr size_t kExtendedSize = 88;

    Header header{.size = kPlainSize, .record = kVideo};
    header.record.timestamp = int32_t(in.le32());
    header.sequence = int16_t(seek(in, 16).le16());
    // The reader only goes forward, so the length is read now, but it is of use only once the
    // marker at offset 28 has told the header's size: 1000 gives 1028 or 1088.
    const uint32_t length = seek(in, 20).le32();
    if (seek(in, kPlainSize).text(kExtensionMarker.size()) == kExtensionMarker) {
        header.size = kExtendedSize;
        header.codec = codecByMarker(seek(in, 48).be32());
        header.width = int16_t(seek(in, 56).le16());
        header.height = int16_t(in.le16());
    }
    header.frameLength = lengthPlus(length, header.size);
    return header;
}

auto CLvffStream::readHeader(ByteReader& in) const -> std::optional<Header>
{
    // The length counts from offset 8 and so includes half of the header.
    Header header{.size = 16, .frameLength = lengthPlus(in.le32(), 8), .record = kVideo};
    header.record.timestamp = int32_t(in.le32());
    header.frameRate = seek(in, 14).le16();
    return header;
}

auto CMdvrxStream::readHeader(ByteReader& in) const -> std::optional<Header>
{
    constexpr size_t kKeyHeaderSize = 168;
    constexpr size_t kPredictedHeaderSize = 64;

    const bool key = startWord() == fourCc("00dc");
    // No length is read here; searchFrom is given instead. Its 100 bytes end within the header of
    // a key frame, but 36 bytes behind that of a predicted one.
    Header header{.size = key ? kKeyHeaderSize : kPredictedHeaderSize, .searchFrom = 100, .record = kVideo};
    header.record.frameSubType = key ? FrameSubType::I : FrameSubType::P;
    header.codec = codecByMarker(in.be32());
    return header;
}

auto CPu8000Stream::readHeader(ByteReader& in) const -> std::optional<Header>
{
    constexpr uint8_t kAudioKind = 0;

    // The start word alone proves little, so the word behind it must be 1 as well.
    if (in.le32() != 1)
        return std::nullopt;
    Header header{.size = 24};
    header.frameLength = lengthPlus(seek(in, 16).le32(), header.size);
    const uint8_t kind = seek(in, 21).u8();
    if (kind == 5 || kind == 8 || kind == 0x17)
        header.record = kVideo;
    else if (kind == kAudioKind)
        header.record = kAudio;
    return header;
}

bool CPu8000Stream::findNextFrameStart(CLogicData& /*window*/, size_t /*pos*/, ParserFrameInfo& frame)
{
    // The start word is too common to end anything: only the two words that were tried are given up.
    frame.frameLength = 2 * kWordSize;
    return true;
}

auto CSanliStream::readHeader(ByteReader& in) const -> std::optional<Header>
{
    constexpr size_t kHeaderSize = 32;
    constexpr uint8_t kVideoKind = 1;

    const Header header{.size = kHeaderSize, .frameLength = lengthPlus(in.le32(), kHeaderSize), .record = kVideo};
    return seek(in, 15).u8() == kVideoKind ? std::optional(header) : std::nullopt;
}

auto CTdwyStream::readHeader(ByteReader& in) const -> std::optional<Header>
{
    // Audio and the other fixed kind have lengths that include the start word, so 324 bytes hold
    // 320 of audio; only video states its length.
    if (startWord() == kAudioWord)
        return Header{.size = kWordSize, .frameLength = 324, .lookahead = kWordSize, .record = kAudio};
    if (startWord() == kOtherWord)
        return Header{.size = kWordSize, .frameLength = 48};

    Header header{.size = 32, .lookahead = kWordSize, .record = kVideo};
    header.sequence = int32_t(seek(in, 12).le32());
    header.record.timestamp = int32_t(in.le32());
    header.frameLength = lengthPlus(in.le32(), header.size);
    return header;
}

auto CZwsjStream::readHeader(ByteReader& /*in*/) const -> std::optional<Header>
{
    constexpr size_t kHeaderSize = 8;
    // No field is read from this header, so a search that starts right behind its 8 bytes stands
    // in for a length.
    return Header{.size = kHeaderSize, .searchFrom = kHeaderSize, .record = kVideo};
}

} // namespace Zarvo::StreamParser
