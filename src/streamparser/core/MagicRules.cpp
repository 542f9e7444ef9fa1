#include "streamparser/core/MagicRules.h"

#include "mediabase/ByteReader.h"
#include "mediabase/Zvav.h"
#include "streamparser/core/AudioFormat.h"
#include "streamparser/core/Words.h"
#include "streamparser/vendors/HikHeaders.h"

#include <algorithm>
#include <initializer_list>

namespace Zarvo::StreamParser {

using namespace std::string_view_literals;

namespace {

constexpr uint32_t kSanliWord = 0x000D5354;
constexpr uint32_t kLittleEndianOne = 0x01000000;
constexpr uint32_t kFirstThreeBytes = 0xFFFFFF00;
constexpr uint8_t kTsSync = 0x47;

bool isOneOf(std::optional<uint32_t> value, std::initializer_list<uint32_t> choices)
{
    return value && std::ranges::find(choices, *value) != choices.end();
}

/// The word that follows a frame of `overhead` bytes more than its length field says.
std::optional<uint32_t> wordBehind(const MagicSite& at, std::optional<uint32_t> length, size_t overhead)
{
    return length ? at.be32(*length + overhead) : std::nullopt;
}

bool atStart(const MagicSite& at)
{
    return at.pos == 0;
}

template <uint32_t Form>
bool isRiffOf(const MagicSite& at)
{
    return at.be32(8) == Form;
}

bool isZvav(const MagicSite& at)
{
    return isZVAVHeader(at.from(0));
}

/// The older formats' video headers have several sizes, and the picture's first start code follows each.
template <size_t... HeaderSizes>
bool hasPictureBehind(const MagicSite& at)
{
    const auto startsPicture = [](std::optional<uint32_t> word) {
        return word && (*word <= 1 || isStartCodeWord(*word));
    };
    return (startsPicture(at.be32(HeaderSizes)) || ...);
}

bool isOldAudio(const MagicSite& at)
{
    return wordBehind(at, at.le16(6), kShortAudioHeaderSize) == kOldAudioWord ||
           wordBehind(at, at.le16(6), kLongAudioHeaderSize) == kOldAudioWord;
}

bool isAsf(const MagicSite& at)
{
    return startsWith(at.from(0), "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65"sv);
}

bool isIfv(const MagicSite& at)
{
    return startsWith(at.from(0), "\x11\xD2\xD3\xAB\xBA\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65"sv);
}

bool isLiyuan(const MagicSite& at)
{
    return wordBehind(at, at.le32(4), 16) == fourCc("nwjk") && at.window.byteAt(at.pos + 11) == 0x40;
}

bool isTransportStream(const MagicSite& at)
{
    constexpr size_t kPacketSize = 188;
    constexpr size_t kFurtherPackets = 10;
    for (size_t packet = 1; packet <= kFurtherPackets; ++packet) {
        if (at.window.byteAt(at.pos + packet * kPacketSize) != kTsSync)
            return false;
    }
    return true;
}

bool isHuangHe(const MagicSite& at)
{
    return at.le32(12) == 0x06070809U && at.le32(40) == 0x0A0B0C0DU;
}

bool isDaliFile(const MagicSite& at)
{
    return startsWith(at.from(0), "DALI264") || startsWith(at.from(0), "DALIMP4");
}

bool isPu8000(const MagicSite& at)
{
    return at.be32(4) == kLittleEndianOne && wordBehind(at, at.le32(16), 24) == kLittleEndianOne &&
           wordBehind(at, at.le32(16), 28) == kLittleEndianOne;
}

bool isMdvrx(const MagicSite& at)
{
    return startsWith(at.from(0), "MDVRX");
}

bool isOtherMdvr(const MagicSite& at)
{
    return !at.from(kWordSize).empty();
}

bool isSanli(const MagicSite& at)
{
    return wordBehind(at, at.le32(4), 32) == kSanliWord;
}

bool isLangChi(const MagicSite& at)
{
    constexpr size_t kFileHeaderSize = 60;
    return startsWith(at.window.span(at.pos, kFileHeaderSize), "LAUNCHDIGITAL");
}

bool leadsToRealMediaChunk(const MagicSite& at)
{
    const uint32_t size = at.be32(4).value_or(0);
    return size != 0 && isOneOf(at.be32(size), {fourCc(".RMF"), fourCc("PROP"), fourCc("MDPR"), fourCc("CONT"),
                                                fourCc("DATA"), fourCc("INDX")});
}

bool isTdwy(const MagicSite& at)
{
    return isOneOf(wordBehind(at, at.le32(20), 32), {2, 0x11600, 0x1A000});
}

template <uint16_t Container>
bool announcesContainer(const MagicSite& at)
{
    return at.le16(8) == Container;
}

template <uint16_t Codec>
bool announcesBareVideo(const MagicSite& at)
{
    return at.le16(8) == 0 && at.le16(10) == Codec;
}

bool isHikGroup(const MagicSite& at)
{
    const auto group = parseHikGroupHeader(at.from(0), {});
    return group && parseHikBlockHeader(at.from(HikGroupHeader::kSize), group->pictureSize.value_or(HikPictureSize{}));
}

using enum StreamType;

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
    {.word = kOldAudioWord, .type = ZVOld, .check = isOldAudio, .hitsNeeded = 12},
    {0xA1DCAB8C, Asf, isAsf},
    {.word = fourCc("ftyp"), .type = Mp4, .hitsNeeded = 2},
    {.word = fourCc("moov"), .type = Mp4, .hitsNeeded = 2, .countedWith = fourCc("ftyp")},
    {.word = fourCc("mdat"), .type = Mp4, .hitsNeeded = 2, .countedWith = fourCc("ftyp")},
    {0x1A45DFA3, Matroska, atStart},
    {fourCc("4HKH"), HikPrivate, atStart},
    {.word = fourCc("FLV\0"), .type = Flv, .check = atStart, .mask = kFirstThreeBytes},
    {fourCc("NWJK"), Liyuan, isLiyuan},
    {.word = kTsSync << 24, .type = Ts, .check = isTransportStream, .mask = 0xFF000000},
    {.word = 0x57130000, .type = H3c, .hitsNeeded = 6},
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

std::span<const MagicRule> magicRules()
{
    return kRules;
}

bool isZVAVHeader(ByteView bytes)
{
    constexpr uint32_t kMaxLength = 10 << 20;

    MediaBase::ByteReader in(bytes);
    in.skip(kWordSize);
    const uint8_t type = in.u8();
    in.skip(7); // subtype, channel, reserved, sequence
    return isOneOf(type, {0x80, 0xF0, 0xF1, 0xFB, 0xFC, 0xFD, 0xFE}) && in.le32() <= kMaxLength &&
           MediaBase::hasValidZVAVChecksum(bytes);
}

} // namespace Zarvo::StreamParser
