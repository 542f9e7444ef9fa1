/*
 * Recognises stream formats by four-byte words and by checks on the bytes around them. The table
 * pairs each word with a stream type, and a word that several formats share has a row for each,
 * told apart by its check. Checks read through MagicSite, which gives nothing for bytes that are
 * not there yet and notes how many would be needed. A check that fails for want of data can thus
 * be told from one that fails on content.
 */
#include "streamparser/core/MagicRules.h"

#include "mediabase/ByteReader.h"
#include "mediabase/Pes.h"
#include "mediabase/Ts.h"
#include "mediabase/Zvav.h"
#include "streamparser/core/AudioFormat.h"
#include "streamparser/core/Words.h"
#include "streamparser/vendors/HikHeaders.h"

#include <algorithm>
#include <initializer_list>

namespace Zarvo::StreamParser {

using namespace std::string_view_literals;
namespace StreamId = MediaBase::StreamId;
using MediaBase::ByteReader;

namespace {

constexpr uint32_t kSanliWord = 0x000D5354;
// Leaves the last byte out of the comparison, for signatures of three letters.
constexpr uint32_t kFirstThreeBytes = 0xFFFFFF00;
constexpr uint8_t kTsSync = MediaBase::Ts::kSyncByte;
constexpr uint32_t kH3cWord = 0x57130000;
constexpr uint32_t kH3cNextWord = 0x58130000;

template <typename Number>
std::optional<Number> readField(MagicSite& at, size_t offset, Number (ByteReader::*read)())
{
    // bytes() gives the whole field or nothing, so a reader already at its end means that the
    // field is missing, and no number is ever made of part of one.
    ByteReader in(at.bytes(offset, sizeof(Number)));
    return in.atEnd() ? std::nullopt : std::optional((in.*read)());
}

bool isOneOf(std::optional<uint32_t> value, std::initializer_list<uint32_t> choices)
{
    // A value that could not be read matches no choice.
    return value && std::ranges::find(choices, *value) != choices.end();
}

/// The word that follows a frame of `overhead` bytes more than its length field says.
std::optional<uint32_t> wordBehind(MagicSite& at, std::optional<uint32_t> length, size_t overhead)
{
    // A length of 100 with an overhead of 16 reads the word at offset 116. Without a length there
    // is no word, and the comparisons in the callers fail.
    return length ? at.be32(*length + overhead) : std::nullopt;
}

bool atStart(MagicSite& at)
{
    return at.streamOffset() == 0;
}

template <uint32_t Form>
bool isRiffOf(MagicSite& at)
{
    // The form follows the RIFF word and the four-byte size.
    return at.be32(8) == Form;
}

bool isZvav(MagicSite& at)
{
    return isZVAVHeader(at.bytes(0, MediaBase::kZVAVHeaderSize));
}

/// The older formats' video headers have several sizes, and the picture's first start code follows each.
template <size_t... HeaderSizes>
bool hasPictureBehind(MagicSite& at)
{
    // The values 0 and 1 allow for extra zeros before the start code: 00 00 00 01 reads as 1.
    const auto startsPicture = [](std::optional<uint32_t> word) {
        return word && (*word <= 1 || isStartCodeWord(*word));
    };
    // The sizes are tried in the order given and the first hit ends the search, so bytes for the
    // later ones are not asked for.
    return (startsPicture(at.be32(HeaderSizes)) || ...);
}

bool isOldAudio(MagicSite& at)
{
    // The header may have either of two sizes, so both are tried; the right one leads to the same
    // word at the next frame.
    return wordBehind(at, at.le16(6), kShortAudioHeaderSize) == kOldAudioWord ||
           wordBehind(at, at.le16(6), kLongAudioHeaderSize) == kOldAudioWord;
}

/// The makers sign their program streams in the map.
template <StreamType Type>
bool isStreamMapOf(MagicSite& at)
{
    // The mask keeps the low half and a single high bit, so that 0x5001484B, for one, also counts
    // as signed.
    constexpr uint32_t kHikMask = 0x4000FFFF;
    constexpr uint32_t kHikSignature = 0x4000484B;

    const auto length = at.be16(kWordSize);
    const ByteView map = at.bytes(0, length.value_or(0));
    // A map that is not all there comes back empty and differs from its stated length, and a
    // missing length differs from any size. A stated length of 0 passes and counts as an unsigned
    // map.
    if (length != map.size())
        return false;
    const auto signature =
        findWord(map, 0, [](uint32_t word) { return word == fourCc("ZVES") || (word & kHikMask) == kHikSignature; });
    // For a complete map exactly one of the three instantiations holds, so their rules cannot
    // compete.
    if (!signature)
        return Type == StreamType::Ps;
    return Type == (signature->word == fourCc("ZVES") ? StreamType::ZVPS : StreamType::HikPs);
}

bool isAsf(MagicSite& at)
{
    // The literal holds zero bytes; without the sv suffix the text would end at the first of them.
    return at.startsWith("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65"sv);
}

bool isIfv(MagicSite& at)
{
    return at.startsWith("\x11\xD2\xD3\xAB\xBA\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65"sv);
}

bool isLiyuan(MagicSite& at)
{
    return wordBehind(at, at.le32(4), 16) == fourCc("nwjk") && at.u8(11) == 0x40;
}

bool isTransportStream(MagicSite& at)
{
    constexpr size_t kFurtherPackets = 10;
    // One sync byte turns up by chance in any data, so the packets behind it must agree. Packet 0
    // is left out because the rule's own word has already matched it.
    for (size_t packet = 1; packet <= kFurtherPackets; ++packet) {
        if (at.u8(packet * MediaBase::Ts::kPacketSize) != kTsSync)
            return false;
    }
    return true;
}

/// Each frame's length leads to the header of the next one, where the word that a picture's payload holds by chance
/// leads nowhere.
bool leadsToH3cFrame(MagicSite& at)
{
    constexpr size_t kHeaderSize = 24;
    // The length leaves out the header: 1000 leads to the word at offset 1024. The next frame may
    // start with either word.
    return isOneOf(wordBehind(at, at.le16(18), kHeaderSize), {kH3cWord, kH3cNextWord});
}

bool isHuangHe(MagicSite& at)
{
    return at.le32(12) == 0x06070809U && at.le32(40) == 0x0A0B0C0DU;
}

bool isDaliFile(MagicSite& at)
{
    return at.startsWith("DALI264") || at.startsWith("DALIMP4");
}

bool isPu8000(MagicSite& at)
{
    // A little-endian one is common in binary data, so a pair of them must stand here and again
    // behind the frame. A length of 100 puts the second pair at offsets 124 and 128.
    return at.be32(4) == kLittleEndianOne && wordBehind(at, at.le32(16), 24) == kLittleEndianOne &&
           wordBehind(at, at.le32(16), 28) == kLittleEndianOne;
}

bool isMdvrx(MagicSite& at)
{
    return at.startsWith("MDVRX");
}

bool isOtherMdvr(MagicSite& at)
{
    // Waits for the fifth byte, without which MDVRX could not be ruled out yet. This holds for
    // MDVRX data too, so the Mdvrx rule must stay ahead of this one.
    return at.u8(kWordSize).has_value();
}

bool isSanli(MagicSite& at)
{
    return wordBehind(at, at.le32(4), 32) == kSanliWord;
}

bool isLangChi(MagicSite& at)
{
    constexpr size_t kFileHeaderSize = 60;
    // Asks for the whole file header, so nothing is decided before all 60 bytes are there.
    return startsWith(at.bytes(0, kFileHeaderSize), "LAUNCHDIGITAL");
}

bool leadsToRealMediaChunk(MagicSite& at)
{
    const uint32_t size = at.be32(4).value_or(0);
    // A size of 0 would lead back to the chunk's own word and match every time; a missing size is
    // treated alike.
    return size != 0 && isOneOf(at.be32(size), {fourCc(".RMF"), fourCc("PROP"), fourCc("MDPR"), fourCc("CONT"),
                                                fourCc("DATA"), fourCc("INDX")});
}

bool isTdwy(MagicSite& at)
{
    return isOneOf(wordBehind(at, at.le32(20), 32), {2, 0x11600, 0x1A000});
}

template <uint16_t Container>
bool announcesContainer(MagicSite& at)
{
    return at.le16(8) == Container;
}

template <uint16_t Codec>
bool announcesBareVideo(MagicSite& at)
{
    // A container field of 0 leaves the codec field to decide. At most one of the IMKH rules can
    // therefore hold for a header.
    return at.le16(8) == 0 && at.le16(10) == Codec;
}

bool isHikGroup(MagicSite& at)
{
    // The leading word is shared with Pu8000 and proves little, so the block header right behind
    // the group header must parse as well, with the group's picture size or, if it has none, a
    // default one.
    const auto group = parseHikGroupHeader(at.bytes(0, HikGroupHeader::kSize), {});
    return group && parseHikBlockHeader(at.bytes(HikGroupHeader::kSize, HikBlockHeader::kSize),
                                        group->pictureSize.value_or(HikPictureSize{}));
}

using enum StreamType;

// Every row without a check asks for more than one hit, from 2 up to 31 for the pack header, as
// its word alone is weak evidence. Where countedWith is set, it names the word of another row of
// the same type.
constexpr MagicRule kRules[] = {
    {fourCc("RIFF"), Avi, isRiffOf<fourCc("AVI ")>},
    {fourCc("RIFF"), Wav, isRiffOf<fourCc("WAVE")>},
    {fourCc("ZVAV"), ZVAV, isZvav},
    {fourCc("zvav"), ZVAV, isZvav},
    {startCodeWord(0xFA), ZVOld, hasPictureBehind<8, 16, 12>},
    {startCodeWord(0xFC), ZVOld, hasPictureBehind<8, 16, 12>},
    {startCodeWord(0xFB), ZVOld, hasPictureBehind<16, 8, 20>},
    {startCodeWord(0xFD), ZVOld, hasPictureBehind<16, 8, 20>},
    {.word = startCodeWord(0xF2), .type = ZVOld, .hitsNeeded = 6},
    {.word = fourCc("ZVPT"), .type = ZVOld, .hitsNeeded = 6},
    {.word = kOldAudioWord, .type = ZVOld, .check = isOldAudio, .hitsNeeded = 12, .occursInBareVideo = true},
    {.word = startCodeWord(StreamId::kPackHeader), .type = Ps, .hitsNeeded = 31},
    {startCodeWord(StreamId::kStreamMap), ZVPS, isStreamMapOf<ZVPS>},
    {startCodeWord(StreamId::kStreamMap), HikPs, isStreamMapOf<HikPs>},
    {startCodeWord(StreamId::kStreamMap), Ps, isStreamMapOf<Ps>},
    {0xA1DCAB8C, Asf, isAsf},
    {.word = fourCc("ftyp"), .type = Mp4, .hitsNeeded = 2},
    {.word = fourCc("moov"), .type = Mp4, .hitsNeeded = 2, .countedWith = fourCc("ftyp")},
    {.word = fourCc("mdat"), .type = Mp4, .hitsNeeded = 2, .countedWith = fourCc("ftyp")},
    {0x1A45DFA3, Matroska, atStart},
    {fourCc("4HKH"), HikPrivate, atStart},
    {.word = fourCc("FLV\0"), .type = Flv, .check = atStart, .mask = kFirstThreeBytes},
    {fourCc("NWJK"), Liyuan, isLiyuan},
    {.word = kTsSync << 24, .type = Ts, .check = isTransportStream, .mask = 0xFF000000, .occursInBareVideo = true},
    {.word = kH3cWord, .type = H3c, .check = leadsToH3cFrame, .hitsNeeded = 6},
    {.word = startCodeWord(0xC7), .type = HengYi, .hitsNeeded = 6},
    {fourCc("HHDV"), HuangHe, atStart},
    {startCodeWord(0x0B), HuangHe, isHuangHe},
    {startCodeWord(0x0E), HuangHe, isHuangHe},
    {fourCc("DALI"), Dali, isDaliFile},
    {.word = 0x55AAAA55, .type = Dali, .hitsNeeded = 6},
    {.word = fourCc("LVFF"), .type = Lvff, .hitsNeeded = 2},
    {.word = fourCc("lvf "), .type = Lvff, .hitsNeeded = 2, .countedWith = fourCc("LVFF")},
    {.word = fourCc("pu80"), .type = Pu8000, .hitsNeeded = 3},
    {kLittleEndianOne, Pu8000, isPu8000},
    {.word = fourCc("STAR"), .type = Star, .hitsNeeded = 3},
    {.word = fourCc("FGGF"), .type = Star, .hitsNeeded = 2, .countedWith = fourCc("STAR")},
    {.word = fourCc("JVS\0"), .type = Zwsj, .hitsNeeded = 6, .mask = kFirstThreeBytes},
    {fourCc("MDVR"), Mdvrx, isMdvrx},
    {fourCc("MDVR"), RawH264, isOtherMdvr},
    {kSanliWord, Sanli, isSanli},
    {fourCc("LAUN"), LangChi, isLangChi},
    {0x11D2D3AB, Ifv, isIfv},
    {fourCc(".RMF"), RealMedia, leadsToRealMediaChunk},
    {fourCc("PROP"), RealMedia, leadsToRealMediaChunk},
    {fourCc("MDPR"), RealMedia, leadsToRealMediaChunk},
    {fourCc("CONT"), RealMedia, leadsToRealMediaChunk},
    {fourCc("DATA"), RealMedia, leadsToRealMediaChunk},
    {fourCc("INDX"), RealMedia, leadsToRealMediaChunk},
    {.word = 0x10000902, .type = Dvr, .hitsNeeded = 5},
    {.word = 0x90000902, .type = Dvr, .hitsNeeded = 5, .countedWith = 0x10000902},
    {0x00000002, Tdwy, isTdwy},
    {fourCc("IMKH"), HikPrivate, announcesContainer<1>},
    {fourCc("IMKH"), HikPs, announcesContainer<2>},
    {fourCc("IMKH"), Mp4, announcesContainer<5>},
    {fourCc("IMKH"), Asf, announcesContainer<6>},
    {fourCc("IMKH"), RawMpeg4, announcesBareVideo<3>},
    {fourCc("IMKH"), RawH264, announcesBareVideo<0x100>},
    {kLittleEndianOne, HikPrivate, isHikGroup},
    {fourCc("KAER"), Kaer, atStart},
};

} // namespace

ByteView MagicSite::bytes(size_t offset, size_t length)
{
    const size_t end = offset + length;
    if (end <= m_bytes.size())
        return m_bytes.subspan(offset, length);
    // Keeps the nearest end asked for: reads that need 40 and 24 bytes leave 24. An end beyond
    // kMaxReach is not noted, so a huge length read from chance data asks for nothing.
    if (end <= kMaxReach)
        m_bytesWanted = std::min(end, m_bytesWanted.value_or(end));
    return {};
}

std::optional<uint8_t> MagicSite::u8(size_t offset)
{
    return readField(*this, offset, &ByteReader::u8);
}

std::optional<uint16_t> MagicSite::be16(size_t offset)
{
    return readField(*this, offset, &ByteReader::be16);
}

std::optional<uint16_t> MagicSite::le16(size_t offset)
{
    return readField(*this, offset, &ByteReader::le16);
}

std::optional<uint32_t> MagicSite::be32(size_t offset)
{
    return readField(*this, offset, &ByteReader::be32);
}

std::optional<uint32_t> MagicSite::le32(size_t offset)
{
    return readField(*this, offset, &ByteReader::le32);
}

bool MagicSite::startsWith(std::string_view text)
{
    // Data shorter than the text gives an empty view, which is no match, and the missing bytes are
    // noted.
    return asText(bytes(0, text.size())) == text;
}

std::span<const MagicRule> magicRules()
{
    // The table is a constant of static storage, so the span stays valid.
    return kRules;
}

// A header that claims more than any frame holds still makes the stream ZVAV, so that its frames are refused as
// damaged rather than the stream being read as something else.
bool isZVAVHeader(ByteView bytes)
{
    ByteReader in(bytes);
    // The word is skipped unread, so the caller must have matched it; this lets both spellings in
    // the table share the check.
    in.skip(kWordSize);
    const uint8_t type = in.u8();
    in.skip(11); // subtype, channel, reserved, sequence, length
    // ok() covers all the reads above and comes first, so the checksum is not tried on fewer than
    // 16 bytes.
    return in.ok() && isOneOf(type, {0x80, 0xF0, 0xF1, 0xFB, 0xFC, 0xFD, 0xFE}) &&
           MediaBase::hasValidZVAVChecksum(bytes);
}

} // namespace Zarvo::StreamParser
