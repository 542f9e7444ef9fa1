/*
 * Turns a byte stream of ZVAV frames into frame records with a status. The base class supplies the
 * window and the start word; parseFrameHeader decodes the frame there and leaves m_extensions and
 * m_carriesPicture for checkFrame, which must follow for the same frame. checkFrame reports gaps
 * in the sequence, compares the trailer, decrypts, verifies and unwraps pictures. Behind damage,
 * findNextFrameStart measures how far the bad stretch reaches. When it or parseFrameHeader returns
 * false, more bytes are needed.
 */
#include "streamparser/zvav/ZVAVStream.h"

#include "mediabase/ByteReader.h"
#include "mediabase/Checksums.h"
#include "mediabase/Zvav.h"
#include "streamparser/core/DateTime.h"
#include "streamparser/core/FrameHelper.h"

#include <tuple>
#include <utility>

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

constexpr uint32_t kHeaderWord = fourCc("ZVAV");
constexpr uint32_t kTrailerWord = fourCc("zvav");

/// No header is read before so many bytes are there.
constexpr size_t kMinLookahead = 48;

// Compared with the header's raw subtype, whatever the frame's type, and not with the FrameSubType
// that kindOf makes of it.
constexpr uint8_t kPictureSubtype = 6;

FrameSubType keyFrameSubType(uint8_t subtype)
{
    if (subtype == 1)
        return FrameSubType::IVariant1;
    return subtype == 2 ? FrameSubType::IVariant2 : FrameSubType::I;
}

std::pair<FrameType, FrameSubType> kindOf(const ZVAVFrameHeader& header)
{
    constexpr int32_t kAssistSubTypes[] = {15, 0, 0, 0, 0, 7, 0, 0, 13, 12, 10, 9, 17, 14, 11};
    constexpr int32_t kUnnumberedData = 256;

    const uint8_t subtype = header.subtype;
    switch (header.type) {
    case ZVAVFrameType::IFrame:
        return {FrameType::Video, keyFrameSubType(subtype)};
    case ZVAVFrameType::PFrame:
        return {FrameType::Video, subtype == 1 ? FrameSubType::PVariant1 : FrameSubType::P};
    case ZVAVFrameType::BFrame:
        return {FrameType::Video, FrameSubType::B};
    case ZVAVFrameType::Jpeg:
        return {FrameType::Video, FrameSubType::Jpeg};
    case ZVAVFrameType::Audio:
        return {FrameType::Audio, {}};
    case ZVAVFrameType::Assist:
        // The raw subtype is an index into the table: 5 gives 7 and 12 gives 17, while 15 and
        // above lie past its end and give 0.
        return {FrameType::Data, FrameSubType{subtype < std::size(kAssistSubTypes) ? kAssistSubTypes[subtype] : 0}};
    case ZVAVFrameType::Data:
        // Subtype 0 becomes 256, which no one-byte subtype can be, so unnumbered data stays apart
        // from subtypes 1 to 255.
        return {FrameType::Data, FrameSubType{subtype ? subtype : kUnnumberedData}};
    }
    return {};
}

// bodyLength() is optional and only its presence is tested, so an empty body passes. The size
// limit bounds how long parseFrameHeader can go on asking for the rest of a frame.
bool isPlausible(const ZVAVFrameHeader& header, ByteView bytes)
{
    return hasValidZVAVChecksum(bytes) && header.totalLength < kZVAVFrameSizeLimit && header.bodyLength();
}

bool hasTrailerMagic(ByteView frame)
{
    return startsWith(frame.last(kZVAVTrailerSize), kZVAVTrailerMagic);
}

/// How many of the `length` bytes at `pos` come before the next header: a frame that was cut short must not take the
/// start of its successor with it.
size_t lengthBeforeNextHeader(const CLogicData& window, size_t pos, size_t length)
{
    // The search starts behind the frame's own magic and reaches just far enough for a magic that
    // begins at the last byte. With four-byte words and a length of 100 it covers 103 bytes: a
    // magic at 60 gives 60, while one at 100 is the successor in its right place, is not found,
    // and leaves 100.
    const std::string_view text = asText(window.from(pos)).substr(0, length + kWordSize - 1);
    return std::min(text.find(kZVAVMagic, kWordSize), length);
}

/// Whether the bytes up to `end` finish with the beginning of a header's magic whose rest has not arrived yet.
bool mayEndInsideMagic(const CLogicData& window, size_t end)
{
    for (size_t begun = 1; begun < kWordSize; ++begun) {
        // The tail runs to the end of the window, not to `end`. If the window stops at `end` with
        // the bytes ZV, the pass with `begun` at 2 answers true. A tail of a whole word or more
        // can be judged already and does not count.
        const std::string_view tail = asText(window.from(end - begun));
        if (tail.size() < kWordSize && kZVAVMagic.starts_with(tail))
            return true;
    }
    return false;
}

FrameStatus unwrapPicture(ParserFrameInfo& frame)
{
    ByteReader in(frame.payloadBytes());
    const uint32_t kind = in.be32();
    const uint32_t checksum = in.le32();
    const uint32_t length = in.le32();
    if (!in.ok())
        return FrameStatus::BadPicture;

    if (kind == fourCc("BMP "))
        frame.frameSubType = FrameSubType::BmpPicture;
    else if (kind == fourCc("JPEG"))
        frame.frameSubType = FrameSubType::JpegPicture;
    else if (kind == fourCc("TEXT"))
        frame.frameSubType = FrameSubType::TextPicture;

    const ByteView rest = in.rest();
    // The payload shrinks to the picture even when the verdict is bad: a stated length of 100 with
    // 80 bytes left gives 80 bytes and BadPicture, a length of 60 gives 60 and BadPicture too.
    frame.setPayload(rest.first(std::min<size_t>(length, rest.size())));
    return length == rest.size() && crc32(rest) == checksum ? FrameStatus::Good : FrameStatus::BadPicture;
}

} // namespace

Result CZVAVStream::setDecryptKey(KeyType type, ByteView key)
{
    return type == KeyType::Aes && m_aes.setKey(key) ? kOk : kBadArgument;
}

Result CZVAVStream::parseFrameRecord(ParserFrameInfo& frame)
{
    const ByteView bytes = frame.frameBytes();
    const auto header = parseZVAVHeader(bytes);
    // Keeps the subspans below inside the bytes. The body itself may be cut short; the payload is
    // then what there is of it.
    if (!header || header->bodyOffset() > bytes.size())
        return kBadArgument;

    std::tie(frame.frameType, frame.frameSubType) = kindOf(*header);
    readZVAVExtensions(bytes.subspan(kZVAVHeaderSize, header->extensionLength), frame);
    const ByteView rest = bytes.subspan(header->bodyOffset());
    frame.setPayload(rest.first(std::min(header->bodyLength().value_or(0), rest.size())));
    return kOk;
}

// A trailer counts as a start as well, since damage can leave one without its frame.
// parseFrameHeader then makes a StrayTrailer frame of that word alone.
bool CZVAVStream::isFrameStart(uint32_t word)
{
    return word == kHeaderWord || word == kTrailerWord;
}

bool CZVAVStream::parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    if (startWord() == kTrailerWord) {
        frame.setFrame(window.span(pos, kWordSize));
        frame.frameStatus = FrameStatus::StrayTrailer;
        return true;
    }

    const ByteView bytes = window.from(pos);
    if (bytes.size() < kMinLookahead)
        return false;
    const auto header = parseZVAVHeader(bytes);
    // Settled at once with true, before the stated length is used: more bytes could not mend a bad
    // header.
    if (!header || !isPlausible(*header, bytes)) {
        frame.frameStatus = FrameStatus::NoFrame;
        return true;
    }
    // A sound trailer ends in a length's high byte, so only a damaged frame is ever held back by the second test.
    const auto parts = parseZVAVFrame(bytes);
    if (!parts || mayEndInsideMagic(window, pos + header->totalLength))
        return false;

    std::tie(frame.frameType, frame.frameSubType) = kindOf(*header);
    frame.sequence = int32_t(header->sequence);
    frame.timestamp = header->timestamp;
    frame.dateTime = decodePackedDateTime(header->dateTime);
    frame.setFrame(bytes.first(header->totalLength));
    frame.setPayload(parts->body);

    m_carriesPicture = header->subtype == kPictureSubtype;
    m_extensions = readZVAVExtensions(parts->extensions, frame);
    frame.streamType = m_extensions.layered ? StreamType::ZVAVLayered : StreamType::ZVAV;
    if (m_extensions.encryptedBody)
        frame.encryptLength = uint32_t(frame.payloadLength);
    carryKeyFrameProperties(frame);
    return true;
}

void CZVAVStream::carryKeyFrameProperties(ParserFrameInfo& frame)
{
    if (frame.frameType != FrameType::Video || frame.frameSubType == FrameSubType::Jpeg)
        return;
    // The record takes over the frame's pointers, not its bytes, so later frames may draw only
    // properties from it. Before the first key frame they get the record's defaults.
    if (isKeyFrame(frame.frameSubType)) {
        m_keyFrameRecord = frame;
    } else {
        copyVideoProperties(m_keyFrameRecord, frame);
        frame.ext8AValues = m_keyFrameRecord.ext8AValues;
    }
}

void CZVAVStream::checkFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    reportLostFrames(frame);

    const ByteView bytes = frame.frameBytes();
    if (!hasTrailerMagic(bytes)) {
        frame.frameStatus = FrameStatus::NoFrame;
    } else if (ByteReader(bytes.last(kWordSize)).le32() != bytes.size()) {
        frame.frameStatus = FrameStatus::Incomplete;
        const size_t length = lengthBeforeNextHeader(window, pos, bytes.size());
        // Taken before setFrame moves the frame's bounds. With the body at 60 and the next header
        // at 400, the frame keeps 400 bytes and at most 340 of payload; with that header at 40,
        // the payload is empty.
        const size_t bodyOffset = std::min(size_t(frame.payload - frame.frameData), length);
        frame.setFrame(bytes.first(length));
        frame.setPayload(bytes.subspan(bodyOffset, std::min(size_t(frame.payloadLength), length - bodyOffset)));
    } else {
        frame.frameStatus = checkBody(frame);
    }
}

void CZVAVStream::reportLostFrames(const ParserFrameInfo& frame)
{
    if (frame.frameType != FrameType::Video)
        return;
    const auto sequence = uint32_t(frame.sequence);
    const auto last = std::exchange(m_lastVideoSequence, sequence);
    // Unsigned arithmetic lets the sequence wrap from 4294967295 to 0 without a notice. After 7, a
    // 10 is reported as a loss with sequence 9; a repeated number is no gap.
    if (!last || sequence == *last || sequence == *last + 1)
        return;
    ParserFrameInfo notice{
        .frameType = frame.frameType, .sequence = int32_t(sequence - 1), .frameStatus = FrameStatus::FramesLost};
    deliverFrame(notice);
}

FrameStatus CZVAVStream::checkBody(ParserFrameInfo& frame)
{
    if (frame.encryptMethod == EncryptMethod::Aes && m_extensions.encryptedRegion && m_aes.hasKey())
        decrypt(frame);

    const auto& verification = m_extensions.verification;
    // Runs only while encryptMethod is None. Pictures are unwrapped last, because their kind, sum
    // and length are part of the payload that decryption may have replaced.
    if (verification && frame.encryptMethod == EncryptMethod::None && !verification->accepts(frame.payloadBytes()))
        return FrameStatus::BadPayload;
    return m_carriesPicture ? unwrapPicture(frame) : FrameStatus::Good;
}

void CZVAVStream::decrypt(ParserFrameInfo& frame)
{
    const auto bodyOffset = size_t(frame.payload - frame.frameData);
    const auto bodyLength = size_t(frame.payloadLength);
    // The offset counts from the start of the body, and both values are clipped to it: with a body
    // of 1000, offset 200 and length 900 give 800 bytes, and offset 1200 gives none.
    const size_t offset = std::min<size_t>(frame.encryptOffset, bodyLength);
    const size_t length = std::min<size_t>(frame.encryptLength, bodyLength - offset);

    Bytes clear = copyOf(frame.frameBytes());
    const MutableByteView region = MutableByteView(clear).subspan(bodyOffset + offset, length);
    m_aes.decrypt(region, region);
    // The window's bytes stay as they were; the frame now points into the copy, which
    // m_decryptedFrames keeps until onParseBegin clears it.
    frame.setFrame(m_decryptedFrames.adopt(std::move(clear)));
    frame.setPayload(frame.frameBytes().subspan(bodyOffset, bodyLength));
}

void CZVAVStream::setLengthToNext(size_t pos, uint32_t word, size_t wordPos, ParserFrameInfo& frame)
{
    // A trailer belongs to the damaged frame and is counted in, a header is not: from 100 to a
    // header at 340 makes 240.
    frame.frameLength = int32_t(wordPos - pos + (word == kTrailerWord ? kZVAVTrailerSize : 0));
}

bool CZVAVStream::findNextFrameStart(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    if (!CStreamParseBase::findNextFrameStart(window, pos, frame))
        return false;
    const auto length = size_t(frame.frameLength);
    // The trailer size added by setLengthToNext may reach past the window, or over a header that
    // follows a cut trailer; hence the wait here and the second measurement below.
    if (!window.has(pos, length) || mayEndInsideMagic(window, pos + length))
        return false;
    frame.frameLength = int32_t(lengthBeforeNextHeader(window, pos, length));
    return true;
}

} // namespace Zarvo::StreamParser
