/*
 * Writes the byte layouts of the device formats that the parser tests read back. Small helpers
 * make integers, text and zero-filled headers, the frame writers build on them, and makeFormats
 * binds those writers to the properties the records must show. Pictures come from an encoded
 * fixture clip, and each writer wraps one Sample at a time. Lengths, times and numbers are derived
 * from the Sample, so a changed layout also moves the offsets that the tests overwrite.
 */
#include "VendorFormats.h"

#include "mediabase/NalUnits.h"
#include "mediabase/Pes.h"

namespace Zarvo::Test {

using namespace MediaBase;
using StreamParser::EncodeType;
using enum StreamParser::StreamType;

Bytes le(uint64_t value, size_t size)
{
    Bytes bytes;
    // Eight bytes are written and then cut to `size`, so higher bytes are lost without notice:
    // le(0x1002, 2) gives 02 10.
    ByteWriter(bytes).le64(value);
    bytes.resize(size);
    return bytes;
}

Bytes be(uint64_t value, size_t size)
{
    // Cut first and reversed afterwards, so the low bytes are the ones kept: be(0x1F1) gives 00 00
    // 01 F1.
    const Bytes bytes = le(value, size);
    return {bytes.rbegin(), bytes.rend()};
}

Bytes text(std::string_view characters)
{
    return copyOf(asBytes(characters));
}

Bytes header(size_t size, std::initializer_list<Field> fields, ByteView payload)
{
    // Bytes that no field covers stay zero. Fields are written in the order given, so a later one
    // wins where two overlap.
    Bytes bytes(size);
    for (const Field& field : fields)
        ByteWriter(bytes).at(field.offset).bytes(field.bytes);
    append(bytes, payload);
    return bytes;
}

std::vector<Sample> pictures(VideoCodec codec)
{
    // The encoder's own without the VUI: the Liyuan format has room for 16 bytes.
    const Bytes shortSps = fromHex("6742C00B DA0A11F9 50000000");
    const bool h264 = codec == VideoCodec::H264;
    const std::string options = h264 ? "-preset ultrafast -slices 3" : "-flags +bitexact";

    std::vector<Sample> samples;
    for (const MediaPacket& packet : packetsOf(videoFixture({codec, 160, 120, 25, 30, 10, options}))) {
        Bytes data = h264 ? Bytes() : packet.data;
        // For MPEG-4 the reader gets an empty view, the loop does not run and the packet stays as
        // encoded. For H.264 the picture is rebuilt unit by unit with long start codes, without
        // SEI (type 6) and with the short SPS in place of type 7.
        for (NalReader units(h264 ? packet.data : ByteView()); const auto unit = units.next();) {
            if (const int type = h264NalType(unit->front()); type != 6)
                append(data, concat({kLongStartCode, type == 7 ? shortSps : *unit}));
        }
        samples.push_back({data, packet.key, uint32_t(samples.size() + 1)});
    }
    return samples;
}

Bytes oldAudioFrame(size_t headerSize, ByteView samples)
{
    return header(headerSize, {{0, fromHex("000001F0 0E 04")}, {6, le(samples.size(), 2)}}, samples);
}

Bytes hbUnit(uint32_t sequence, ByteView video)
{
    Bytes unit = header(16, {{0, be(0x1F2)}, {5, {20 << 3}}, {6, le(8 << 9 | 10 << 3, 2)}, {12, le(sequence)}}, video);
    // A unit is always 16 + 1024 bytes: shorter video is padded with zeros, longer video would be
    // cut.
    unit.resize(1040);
    return unit;
}

Bytes hikGroup(uint32_t type, uint32_t blocks, uint32_t sizeCode)
{
    // The header has 48 bytes, with the type at 12, the block count at 16, the size code at 20,
    // the rate at 28 and the date at 44. Count and rate are stored with 0x1000 added, so 2 blocks
    // are written as 0x1002.
    return concat({le(1), Bytes(8), le(type), le(0x1000 + blocks), le(sizeCode), le(0x1001), le(0x1000 + 20), Bytes(12),
                   le(kPackedDate)});
}

Bytes hikBlock(uint16_t type, ByteView data)
{
    return header(20, {{0, le(type, 2)}, {16, le(data.size())}}, data);
}

Bytes hikPack(uint32_t sequence)
{
    // The low three bits of 0xFE announce 6 stuffing bytes: the two of 0xFF and the four of the
    // sequence. The pack is therefore 20 bytes long.
    return concat({fromHex("000001BA 440004000401 0189C3 FE FFFF"), be(sequence)});
}

Bytes hikMap()
{
    // The lengths are nested and must be changed together: 0x3E counts all that follows it, 0x10
    // the program descriptors and 0x24 the two stream entries. 00A0 and 0078 are the 160x120.
    return fromHex("000001BC 003E E0FF 0010 400E 484B 0100 18 2E5F BEFE A7 FFFFFFFF"
                   "0024 1BE0 0010 420E 0000 0000 00A0 0078 40 FFFF 002328"
                   "91C0 000C 430A 0000 FE 007D03 03E803 FF CCCCCCCC");
}

Bytes hikPacket(uint8_t streamId, uint32_t milliseconds, ByteView payload, uint8_t flags, bool priority)
{
    Bytes packet;
    ByteWriter out(packet);
    // PES times count in units of 1/90 ms, and 0x08 in the flags byte is the priority bit.
    writePesHeader(out, {streamId, uint8_t(priority ? 0x88 : 0x80), milliseconds * 90, {}, 1}, payload.size());
    // Replaces the last byte of the PES header, so it has to happen before the payload is
    // appended.
    packet.back() = 0xFC | flags;
    out.bytes(payload);
    return packet;
}

Bytes kaerPacket(uint16_t frameNumber, uint8_t hundredths, uint8_t kind, ByteView body)
{
    // The start code at offset 12 belongs to the header but counts in the length, hence the + 4. A
    // body that opens a picture must come without its own start code.
    return header(16, {{0, le(frameNumber, 2)}, {8, {hundredths, kind}}, {10, le(body.size() + 4, 2)}, {12, be(1)}},
                  body);
}

Bytes liyuanUnits(ByteView picture)
{
    Bytes units;
    for (NalReader reader(picture); const auto unit = reader.next();) {
        // Counts the start code as well as the unit.
        const size_t length = 4 + unit->size();
        const int type = h264NalType(unit->front());
        // A picture parameter set, or a unit whose second byte is at least 0x81, gets its plain
        // length. Others get the length less one in the upper three bytes above a 0x77: 16 becomes
        // 77 0F 00 00. Apart from parameter sets of type 8, a unit needs two bytes or more.
        const Bytes prefix = type == 8 || (*unit)[1] >= 0x81 ? le(length) : le((length - 1) << 8 | 0x77);
        // A sequence parameter set is filled up to 16 bytes with its start code. It must not be
        // longer, as the unsigned difference would wrap; the short SPS of pictures() fits exactly.
        append(units, concat({prefix, kLongStartCode, *unit, Bytes(type == 7 ? 16 - length : 0)}));
    }
    return units;
}

Bytes starBlock(uint32_t baseTime, const std::vector<StarEntry>& entries)
{
    Bytes block = header(20, {{0, text("FGGF")}, {8, le(baseTime)}, {16, le(entries.size(), 2)}});
    Bytes data;
    for (uint32_t time = 0; const StarEntry& entry : entries) {
        // Each entry takes 20 bytes, for which the codec name must have four characters. The
        // entries all come first and the data follows in the same order, so a reader finds an item
        // by adding up the sizes before it.
        append(block, concat({le(entry.data.size()), le(time), text(entry.codec), Bytes(2), le(160, 2), le(120, 2),
                              le(entry.type, 2)}));
        append(data, entry.data);
        time += 50;
    }
    return concat({block, data});
}

namespace {

using S = const Sample&;

VendorFormat oldFormat(const std::string& name, EncodeType codec, uint32_t keyWord, size_t padding)
{
    // Captures by value, because the writer outlives this call inside the table.
    const auto video = [=](S s) {
        // Only key frames carry these eight bytes, so the length word is at offset 12 in them and
        // at 4 in others. Flipping the lowest bit of the key word marks the others: 0x1FD becomes
        // 0x1FC.
        const Bytes fields = s.key ? concat({Bytes{0, 20, 160 / 8, 120 / 8}, le(kPackedDate)}) : Bytes();
        return concat(
            {be(s.key ? keyWord : keyWord ^ 1), fields, le(0x55 << 24 | s.size()), Bytes(padding, 0x33), s.data});
    };
    return {name,  ZVOld, {}, video, [](S s) { return oldAudioFrame(8, s.data); },
            codec, 20,    0,  16000, EncodeType::G711A,
            New};
}

Bytes h3cPacket(uint8_t kind, bool last, ByteView data)
{
    return header(24, {{0, be(0x57130000)}, {12, {uint8_t(last << 7)}}, {17, {kind}}, {18, le(data.size(), 2)}}, data);
}

Bytes hengYiFrame(uint8_t kind, S s)
{
    // The stated length starts behind its own field at 18 and so includes the header's last 4
    // bytes; less than 4 is impossible.
    return header(22, {{0, be(0x1C7)}, {4, {kind}}, {14, le(s.size() + 4)}}, s.data);
}

Bytes pu8000Frame(uint8_t kind, S s)
{
    return header(24, {{0, le(1)}, {4, le(1)}, {8, Bytes(8, 0x33)}, {16, le(s.size())}, {21, {kind}}}, s.data);
}

Bytes langChiFrame(S s)
{
    // The size covers the picture alone. The 60 bytes that a key frame adds are not counted, and a
    // reader has to allow for 28 + 60.
    Bytes frame = header(28, {{0, be(0x1B3)}, {4, le(40 * s.number)}, {16, le(s.number, 2)}, {20, le(s.size())}});
    if (s.key)
        append(frame, header(60, {{0, text("LAUNCHDIGITAL")}, {20, text("H264")}, {28, le(120 << 16 | 160)}}));
    return concat({frame, s.data});
}

Bytes huangHeFrame(S s)
{
    // The length counts from offset 12, so it includes the remaining 32 of the 44 header bytes.
    return header(44,
                  {{0, be(s.key ? 0x10B : 0x10E)},
                   {4, le(s.size() + 32)},
                   {12, le(0x06070809)},
                   {22, le(120 << 16 | 160)},
                   {28, le(20)},
                   {36, le(40 * s.number)},
                   {40, le(0x0A0B0C0D)}},
                  s.data);
}

Bytes liyuanFrame(S s)
{
    // The first unit's length is the end of the header.
    const Bytes units = liyuanUnits(s.data);
    return concat({header(12, {{0, text("NWJK")}, {4, le(units.size() - 4)}, {11, {0x40}}}), units, text("nwjk")});
}

ByteView head(S s)
{
    // An odd byte goes to the tail: 5 bytes split into 2 and 3. Both halves are views and need the
    // Sample to stay alive.
    return ByteView(s.data).first(s.size() / 2);
}

ByteView tail(S s)
{
    return ByteView(s.data).subspan(s.size() / 2);
}

std::vector<VendorFormat> makeFormats()
{
    constexpr auto H264 = EncodeType::H264, H264Device = EncodeType::H264Device,
                   PrivateVideo = EncodeType::PrivateVideo;
    constexpr auto G711A = EncodeType::G711A, G711U = EncodeType::G711U;
    constexpr EncodeType kMpeg4 = EncodeType::Mpeg4;

    // Values follow the member order of VendorFormat, and those left out keep its defaults, such
    // as H264Device and 25. An empty audio writer makes the tests skip the audio, and a time step
    // of 0 the timestamps.
    return {
        oldFormat("old", H264, 0x1FD, 0),
        oldFormat("old_swapped", kMpeg4, 0x1FA, 0),
        oldFormat("old_long", H264, 0x1FD, 4),
        {"zvpt",
         ZVOld,
         {},
         [](S s) {
             return concat({text("ZVPT"), le(s.size()), s.data});
         },
         [](S s) { return oldAudioFrame(8, s.data); },
         kMpeg4,
         25,
         0,
         16000,
         G711A,
         ZVPT},
        {"hengyi", HengYi, header(19, {{0, be(0x1C6)}, {10, le(16000 << 16 | 20)}}),
         [](S s) { return hengYiFrame(s.key ? 1 : 2, s); }, [](S s) { return hengYiFrame(8, s); }, H264Device, 20, 0,
         16000},
        {"huanghe", HuangHe, {}, huangHeFrame, {}, H264Device, 20, 40},
        {"langchi", LangChi, {}, langChiFrame, {}, H264Device, 25, 40},
        {"tdwy",
         Tdwy,
         {},
         [](S s) {
             return header(32, {{0, be(2)}, {12, le(s.number)}, {16, le(40 * s.number)}, {20, le(s.size())}}, s.data);
         },
         [](S s) {
             return concat({be(0x1A000), s.data, be(0x11600), Bytes(44, 0x33)});
         },
         H264Device,
         25,
         40},
        {"dali",
         Dali,
         {},
         [](S s) {
             return header(24, {{0, be(0x55AAAA55)}, {13, {1}}, {16, be(s.number)}, {20, be(s.size())}}, s.data);
         },
         {},
         H264Device,
         25,
         1},
        {"dali_mpeg4",
         Dali,
         text("DALIMP4"),
         [](S s) {
             return header(16, {{0, be(0x55AAAA55)}, {13, {s.key}}, {14, be(s.size(), 2)}}, s.data);
         },
         {},
         kMpeg4},
        {"lvff",
         Lvff,
         text("LVFF....lvf "),
         [](S s) {
             // The length includes the time and rate words behind it, so it is at least 8.
             return concat({text("00dc"), le(s.size() + 8), le(40 * s.number), le(20 << 16), s.data});
         },
         {},
         H264Device,
         20,
         40},
        {"h3c",
         H3c,
         {},
         [](S s) {
             // Only the second half has the bit that ends the picture, so the reader must join
             // both.
             return concat({h3cPacket(6, false, head(s)), h3cPacket(6, true, tail(s))});
         },
         [](S s) { return h3cPacket(0, false, s.data); },
         H264Device,
         25,
         0,
         8000},
        {"mdvrx", Mdvrx, text("MDVRX"),
         [](S s) {
             // No field holds the picture's size; the 03wb chunk stands directly behind its last
             // byte.
             const Bytes chunk = header(s.key ? 168 : 64, {{0, text(s.key ? "00dcH264" : "01dcH264")}}, s.data);
             return concat({chunk, text("03wb"), Bytes(20, 0xD5)});
         }},
        {"pu8000",
         Pu8000,
         {},
         [](S s) { return pu8000Frame(s.key ? 5 : 0x17, s); },
         [](S s) { return pu8000Frame(0, s); }},
        {"dvr",
         Dvr,
         {},
         [](S s) {
             const Bytes frame = header(16, {{0, be(s.key ? 0x90000902 : 0x10000902)}, {4, le(s.size())}}, s.data);
             return concat({frame, be(0x11100902), Bytes(20, 0xD5)});
         }},
        {"zwsj",
         Zwsj,
         {},
         [](S s) {
             return header(8, {{0, text(s.key ? "JVS1" : "JVS2")}}, s.data);
         }},
        {"sanli",
         Sanli,
         {},
         [](S s) {
             return header(32, {{0, be(0xD5354)}, {4, le(s.size())}, {15, {1}}}, s.data);
         }},
        {"hik_private", HikPrivate,
         header(40, {{0, text("4HKH")}, {18, fromHex("0110 0110 1000")}, {24, le(16000)}, {32, le(0x7111)}}),
         [](S s) {
             // The noise block comes first and must not end up in the payload.
             return concat(
                 {hikGroup(0x1000, 2), hikBlock(0x2001, noise(30)), hikBlock(s.key ? 0x1003 : 0x1004, s.data)});
         },
         [](S s) {
             return concat({hikGroup(0x1001, 1), hikBlock(0x1001, s.data)});
         },
         PrivateVideo, 20, 0, 16000, G711A},
        {"hik_ps",
         HikPs,
         {},
         [](S s) {
             // Both halves have the same time; flag 1 on the first and 2 on the second tie them
             // into one frame. Only key frames bring a map.
             return concat({hikPack(), s.key ? hikMap() : Bytes(), hikPacket(0xE0, 50 * s.number, head(s), 1),
                            hikPacket(0xE0, 50 * s.number, tail(s), 2)});
         },
         [](S s) { return hikPacket(0xC0, 50 * s.number, s.data); },
         H264,
         20,
         50,
         8000,
         G711U},
        {"star",
         Star,
         {},
         [](S s) {
             return starBlock(40 * s.number, {{"h264", uint16_t(2 + s.key), s.data}});
         },
         [](S s) {
             return starBlock(0, {{"G711", 1, s.data}});
         },
         H264,
         0,
         40},
        {"liyuan", Liyuan, {}, liyuanFrame, {}, H264},
        {"kaer", Kaer, text("KAER"),
         [](S s) {
             // The head loses its first 4 bytes because kaerPacket writes the start code itself.
             // Pictures take the even numbers and audio the odd ones, which keeps the count
             // unbroken. 3 * 30 = 90 stays within a second's hundredths.
             return concat({kaerPacket(2 * s.number, 3 * s.number, 0, head(s).subspan(4)),
                            kaerPacket(2 * s.number, 3 * s.number, 0x80, tail(s))});
         },
         [](S s) { return kaerPacket(2 * s.number + 1, 0, 'P', s.data); }, H264, 25, 3, 8000, G711A},
    };
}

} // namespace

const std::vector<VendorFormat>& vendorFormats()
{
    // Built once and kept to the end of the program, so references to its entries stay valid.
    static const std::vector<VendorFormat> formats = makeFormats();
    return formats;
}

const VendorFormat& vendorFormat(std::string_view name)
{
    // The name has to be in the table, as the iterator found is dereferenced directly.
    return *std::ranges::find(vendorFormats(), name, &VendorFormat::name);
}

} // namespace Zarvo::Test
