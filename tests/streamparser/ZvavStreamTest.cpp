/*
 * Checks how the parser turns ZVAV bytes into records: header fields, extension records,
 * checksums, decryption, and recovery after damage. frameOf() and its relatives build frames with
 * the library's own writer, and parse() joins them and collects the records that come out. Most
 * expectations compare a record's info, status or payload with the bytes that went in. The frames
 * here have a 24-byte header, then extensions, the body and an 8-byte trailer, and many offsets
 * and lengths below follow from that.
 */
#include "streamparser/zvav/ZVAVStream.h"
#include "Parsing.h"
#include "support/Process.h"
#include "support/ZvavClip.h"

#include <gtest/gtest.h>

using namespace Zarvo;
using namespace Zarvo::MediaBase;
using namespace Zarvo::StreamParser;
using namespace Zarvo::Test;
using enum FrameStatus;

namespace {

// Extensions are given as hex text and go between header and body. With the defaults a frame is 24
// + 0 + 24 + 8 = 56 bytes long.
Bytes frameOf(ZVAVFrameHeader header, std::string_view extensions = "", const Bytes& body = noise(24))
{
    Bytes frame;
    ByteWriter out(frame);
    writeZVAVFrame(out, header, fromHex(extensions), body);
    return frame;
}

Bytes pFrame(uint32_t sequence, size_t bodySize = 24)
{
    return frameOf({.type = ZVAVFrameType::PFrame, .sequence = sequence}, "", noise(bodySize, sequence));
}

// Writes a header alone, without the extensions, body and trailer that it announces, so a test can
// claim any length.
Bytes headerOf(uint32_t totalLength, uint8_t extensionLength = 0)
{
    Bytes header;
    ByteWriter out(header);
    writeZVAVHeader(out,
                    {.type = ZVAVFrameType::Audio, .totalLength = totalLength, .extensionLength = extensionLength});
    return header;
}

std::vector<Record> parse(const std::vector<Bytes>& pieces)
{
    return parseInAnyPieces(joined(pieces), StreamType::ZVAV);
}

// The zeros put more input behind the frame, and whatever they yield is ignored. at() throws when
// no record came out, so a lost frame fails the test instead of reading past the vector.
Record parseOne(const Bytes& frame)
{
    return parse({frame, Bytes(48)}).at(0);
}

std::vector<FrameStatus> statusesOf(const std::vector<Bytes>& pieces)
{
    return fieldOf(parse(pieces), &ParserFrameInfo::frameStatus);
}

} // namespace

TEST(ZvavStream, DeliversACamerasClipWithItsProperties)
{
    const Bytes alaw = readFile(toneFixture("alaw"));
    // No stream type is passed, unlike in parse(), yet the records must report ZVAV.
    const auto records = parseInAnyPieces(joined(zvavFrames({.alaw = alaw})));
    ASSERT_EQ(records.size(), 100u);
    EXPECT_EQ(payloadsOf(records, FrameType::Video), readFile(videoFixture()));
    EXPECT_EQ(payloadsOf(records, FrameType::Audio), alaw);

    // Video and audio take turns, so record 52 is video frame 26. At 25 pictures a second its
    // timestamp is 26 * 40 = 1040 ms, which also moves the clock from 10:00:00 to 10:00:01.
    const ParserFrameInfo& p = records[52].info;
    EXPECT_EQ(std::tuple(p.frameSubType, p.encodeType, p.codecSubId, p.width, p.height, p.frameRate, p.deinterlace),
              std::tuple(FrameSubType::P, EncodeType::H264Device, 2, 320, 240, 25, 2));
    EXPECT_EQ(std::tuple(p.streamType, p.sequence, p.timestamp, p.dateTime),
              std::tuple(StreamType::ZVAV, 26, 1040, ParserDateTime{2024, 5, 17, 10, 0, 1}));
    const ParserFrameInfo& audio = records[1].info;
    EXPECT_EQ(std::tuple(audio.encodeType, audio.sampleRate, audio.bitsPerSample, audio.channels),
              std::tuple(EncodeType::G711A, 8000, 16, 1));
}

TEST(ZvavStream, MapsTypeAndSubtypeBytes)
{
    // Each row holds the type byte, the subtype byte, and the expected FrameType and FrameSubType
    // as numbers. The subtype is not simply passed on: for 0xF1, byte 0 becomes 15 and byte 15
    // becomes 0.
    const std::array<int, 4> cases[] = {{0xFD, 0, 1, 0},  {0xFD, 1, 1, 18}, {0xFD, 2, 1, 20},  {0xFC, 1, 1, 19},
                                        {0xFE, 0, 1, 2},  {0xFB, 0, 1, 8},  {0xF1, 0, 3, 15},  {0xF1, 14, 3, 11},
                                        {0xF1, 15, 3, 0}, {0x55, 9, 3, 9},  {0x55, 0, 3, 256}, {0x80, 3, 0, 0}};
    for (const auto& [type, subtype, frameType, frameSubType] : cases) {
        const auto info = parseOne(frameOf({.type = ZVAVFrameType(type), .subtype = uint8_t(subtype)})).info;
        EXPECT_EQ(std::pair(int(info.frameType), int(info.frameSubType)), std::pair(frameType, frameSubType)) << type;
    }
}

TEST(ZvavStream, ReadsEveryExtensionRecord)
{
    // Multi-byte numbers are little-endian: 400a is 0x0a40, a width of 2624. Record 80 counts in
    // units of 8 pixels, so 2c 24 means 44 * 8 = 352 by 36 * 8 = 288. The data offset of record 99
    // counts from the start of the frame: 24 for the header, 4 for the record before it and 8 for
    // its own fixed part make 36. In the stalling case b2 has length 0, so the walk ends there and
    // the later 8b cannot replace the 1.
    const std::pair<const char*, ParserFrameInfo> cases[] = {
        {"80 02 2c 24  81 00 08 0f",
         {.encodeType = EncodeType::H264, .frameRate = 15, .width = 352, .height = 288, .codecSubId = 1}},
        {"82 01 0000 400a a205  81 00 0c 1e",
         {.encodeType = EncodeType::H265, .frameRate = 30, .width = 2624, .height = 1442, .deinterlace = 1}},
        {"80 02 00 00  81 00 03 00", {.encodeType = EncodeType::Mpeg4, .deinterlace = 2}},
        {"8a 00 63 00 0100 ffff", {.codecSubId = 15, .ext8AValues = {1, -1}}},
        {"83 02 07 0d", {.encodeType = EncodeType::Pcm8, .sampleRate = 64000, .bitsPerSample = 8, .channels = 2}},
        {"8c 08 01 0a 04 02 0000",
         {.encodeType = EncodeType::G711U,
          .sampleRate = 16000,
          .bitsPerSample = 16,
          .channels = 1,
          .audioBitRate = 32000}},
        {"84 000000  77 000000  85 010203  8b 040000  91 050607 00000000  92 00 0800 0900 0000",
         {.ext85Values = {1, 2, 3}, .ext8BValue = 4, .ext91Values = {5, 6, 7}, .ext92Values = {8, 9}}},
        {"93 01020304 000000  94 050600  96 070800",
         {.streamType = StreamType::ZVAVLayered,
          .ext93Present = 1,
          .ext93Values = {1, 2, 3, 4},
          .ext94Values = {5, 6},
          .ext96Values = {7, 8}}},
        {"84000000  99 01 01 0200 0300 00 00112233445566778899aabbccddeeff  9a 04 0500 0600 0700  9b 08090a0b 000000",
         {.ext99Count1 = 1,
          .ext99Count2 = 1,
          .ext99Value1 = 2,
          .ext99Value2 = 3,
          .ext99DataOffset = 36,
          .ext99DataLength = 16,
          .ext9AByte = 4,
          .ext9AValues = {5, 6, 7},
          .ext9BValues = {8, 9, 10, 11}}},
        {"9c 010203 0100 00 01 aa  b0 0a 0400 000000 02 bbcc  b1 06 6869 00 00  b2 04 0300  b3 08 3412 0506 7856",
         {.ext9CValue = 0x030201,
          .ext9CLength = 1,
          .ext9CFlag1 = 1,
          .extB0Length = 2,
          .extB0Value = 4,
          .extB1Length = 2,
          .extB2Sequence = -3,
          .extB3Value = 0x56781234,
          .extB3Bytes = {5, 6}}},
        {"95 04 0400 10000000  89 01 0000",
         {.encryptMethod = EncryptMethod{2}, .encryptLength = 24, .encryptOffset = 4}},
        // Records that would stall the walk or leave the area end it.
        {"8b 010000  b2 00  8b 020000", {.ext8BValue = 1}},
        {"8b 010000  9c 010203 ffff 00 00", {.ext8BValue = 1}},
        {"8b 010000  99 ff ff 0000 0000 00", {.ext8BValue = 1}},
    };
    // Taken by value, because the loop completes each expectation before comparing.
    for (auto [extensions, expected] : cases) {
        const Bytes frame = frameOf({}, extensions);
        // A case that names no stream type means plain ZVAV; the layered case has set its own.
        if (expected.streamType == StreamType::Unknown)
            expected.streamType = StreamType::ZVAV;
        // These values come from the frame and not from its extensions: the default body of 24
        // bytes, the full size, and the year that an unset date reads as.
        expected.payloadLength = 24;
        expected.frameLength = int(frame.size());
        expected.dateTime.year = 2000;
        EXPECT_TRUE(parseOne(frame).info == expected) << extensions;
    }
}

TEST(ZvavStream, ExtensionDataOfAllFramesLastsUntilTheNextInput)
{
    const Parser parser(StreamType::ZVAV);
    // Both frames go in with one input call, since the next input may invalidate the pointers that
    // the infos carry.
    parser.input(joined({frameOf({}, "9c 000000 0100 0000 aa  b1 05 6869 00"), frameOf({}, "9c 000000 0100 0000 bb")}));
    ParserFrameInfo first;
    ParserFrameInfo second;
    ASSERT_EQ(StreamParser_GetFrame(parser.handle(), &first), kOk);
    ASSERT_EQ(StreamParser_GetFrame(parser.handle(), &second), kOk);
    // Read only after the second frame was fetched, so fetching it must not have overwritten the
    // first one's data. The plus signs turn the bytes into int for the comparison.
    EXPECT_EQ(std::pair(+*first.ext9CData, +*second.ext9CData), std::pair(0xAA, 0xBB));
    EXPECT_EQ(asText({first.extB1Text, first.extB1Length}), "hi");
}

TEST(ZvavStream, VerifiesTheBodyUnlessItIsEncrypted)
{
    // Record 88 carries a little-endian checksum and, in its last byte, the method. For the body
    // 123456789, method 0 adds little-endian 32-bit words: 0x34333231 + 0x38373635 + 0x39 =
    // 0x6c6a689f. Method 1 matches the XOR of the bytes, 0x31, and method 2 is CRC-32 with its
    // well-known check value 0xCBF43926. The last case has a sum that fails under method 0, but
    // record 89 marks the body as encrypted, so it is not checked.
    const std::pair<const char*, FrameStatus> cases[] = {
        {"88 9f686a6c 0000 00", Good},
        {"88 31000000 0000 01", Good},
        {"88 2639f4cb 0000 02", Good},
        {"88 00000000 0000 09", Good},
        {"88 2639f4cb 0000 00", BadPayload},
        {"88 01000000 0000 09", BadPayload},
        {"88 2639f4cb 0000 00  89 00 0000", Good},
    };
    for (const auto& [extensions, status] : cases)
        EXPECT_EQ(parseOne(frameOf({}, extensions, copyOf(asBytes("123456789")))).info.frameStatus, status)
            << extensions;
}

TEST(ZvavStream, UnwrapsAPictureWithinTheBoundsOfItsFrame)
{
    // The body starts with a 12-byte prefix: a mark, the CRC-32 of the picture and its length,
    // both little-endian. The payload is what follows, without the prefix.
    const auto picture = [](const char* body) {
        return parseOne(frameOf({.type = ZVAVFrameType::Assist, .subtype = 6}, "", fromHex(body)));
    };
    const Record good = picture("4a504547 2639f4cb 09000000 313233343536373839");
    EXPECT_EQ(std::tuple(good.info.frameStatus, good.info.frameSubType, asText(good.payload)),
              std::tuple(Good, FrameSubType::JpegPicture, "123456789"));

    // In turn a checksum with one wrong byte, a length far beyond the single byte present, and a
    // body that ends inside the mark.
    for (const char* body :
         {"4a504547 2639f4cc 09000000 313233343536373839", "4a504547 2639f4cb ffffff7f 31", "4a50"}) {
        EXPECT_EQ(picture(body).info.frameStatus, BadPicture) << body;
        // Even a rejected picture must not hand out a payload that runs past the frame on the
        // strength of the claimed length.
        EXPECT_LE(picture(body).payload.size(), 9u);
    }
}

TEST(ZvavStream, ReportsAGapInTheVideoSequenceButNoRepeat)
{
    // The audio frame's 70 does not disturb the video count, and the second 5 is accepted as a
    // repeat. The step from 5 to 8 inserts one FramesLost record, numbered 7, just ahead of frame
    // 8, however many frames are absent.
    const auto records =
        parse({pFrame(5), frameOf({.type = ZVAVFrameType::Audio, .sequence = 70}), pFrame(5), pFrame(8), pFrame(9)});
    EXPECT_EQ(fieldOf(records, &ParserFrameInfo::sequence), std::vector({5, 70, 5, 7, 8, 9}));
    EXPECT_EQ(fieldOf(records, &ParserFrameInfo::frameStatus), std::vector({Good, Good, Good, FramesLost, Good, Good}));
}

TEST(ZvavStream, ReportsEachKindOfDamageAndGoesOn)
{
    const auto flipped = [](size_t index) {
        Bytes frame = pFrame(1);
        frame[index] ^= 1;
        return frame;
    };
    // In the 56-byte frame, offset 23 is the last header byte, 48 the first trailer byte and 52
    // the first after the trailer's mark. A length of 0x1400000, 20 MiB, is already too large. 35
    // is one less than the smallest frame with 4 extension bytes, 24 + 4 + 8 = 36.
    const std::pair<Bytes, FrameStatus> cases[] = {
        {flipped(23), NoFrame},         {flipped(48), NoFrame},
        {flipped(52), Incomplete},      {fromHex("7a766176"), StrayTrailer},
        {headerOf(0x1400000), NoFrame}, {headerOf(35, 4), NoFrame},
    };
    for (const auto& [damage, status] : cases) {
        const auto records = parse({pFrame(0), damage, pFrame(1)});
        // The damage must give exactly one record, and the frame after it must survive. ASSERT
        // stops here on a wrong count, so that records[1] exists below.
        ASSERT_EQ(fieldOf(records, &ParserFrameInfo::frameStatus), std::vector({Good, status, Good}));
        EXPECT_EQ(records[1].frame, damage);
        if (status == NoFrame) {
            EXPECT_EQ(records[1].payload, damage);
        }
    }
    // One byte under the limit the header is believed, so the parser takes the following frame for
    // part of the body and delivers nothing more yet.
    EXPECT_EQ(statusesOf({pFrame(0), headerOf(0x13FFFFF), pFrame(1)}), std::vector{Good}) << "it waits for the rest";
}

TEST(ZvavStream, EveryWholeFrameComesAfterGarbageOrACutAtAnyByte)
{
    const Bytes victim = pFrame(1, 100);
    std::vector<Bytes> damages = {noise(5000), joined({fromHex("5a564156"), noise(60), fromHex("7a766176")})};
    // Cuts the 132-byte victim at every length from 0 to 131. Cut at 50 it still claims 82 more
    // bytes, which reach beyond the 56 of the next frame, so the parser has to go back and search
    // inside what it had taken for the body.
    for (size_t length = 0; length < victim.size(); ++length)
        damages.push_back(copyOf(ByteView(victim).first(length)));

    const std::vector<Bytes> later = {pFrame(2), pFrame(3), pFrame(4)};
    for (const Bytes& damage : damages) {
        std::vector<Bytes> good;
        for (const Record& record : parse({pFrame(0), damage, joined(later)})) {
            // Sequence 0 belongs to the frame ahead of the damage. Lost and broken records may
            // appear in any number; only the good frames are compared.
            if (record.info.frameStatus == Good && record.info.sequence != 0)
                good.push_back(record.frame);
        }
        EXPECT_EQ(good, later) << "after " << damage.size() << " bytes";
    }
}

TEST(ZvavStream, DecryptsWhatOpensslEncryptedAndLeavesTheInputAlone)
{
    const TempDir folder;
    const Bytes plain = noise(48);
    // Only bytes 4 to 35 of the body are encrypted, two whole AES blocks; the rest stays plain on
    // both sides.
    const std::string blocks = folder.write("blocks", ByteView(plain).subspan(4, 32));
    for (const size_t keySize : {16, 24, 32}) {
        const Bytes key(keySize, 0x77);
        // The key byte 0x77 is written as two digits 7, hence twice the key size. Without -nopad
        // openssl would add a block and the copy below would overrun the 32 bytes meant for it.
        const std::string cipher = outputOf("openssl enc -aes-" + std::to_string(8 * keySize) + "-ecb -nopad -in " +
                                            blocks + " -K " + std::string(2 * keySize, '7'));
        Bytes body = plain;
        std::ranges::copy(asBytes(cipher), body.begin() + 4);

        // The region ends with a partial block, or claims more than the body has.
        for (const char* region : {"95 00 0400 24000000", "95 00 0400 ffffffff"}) {
            const Bytes stream = joined({frameOf({}, region, body), frameOf({}, region, body)});
            // One byte per call and all in one call. The same stream serves each parser, so
            // decrypting in the caller's buffer would spoil the next run.
            for (const size_t pieceSize : {size_t{1}, stream.size()}) {
                const Parser parser(StreamType::ZVAV);
                StreamParser_SetDecryptKey(parser.handle(), 1, key.data(), int(key.size()));
                const auto records = parser.parse(stream, pieceSize);
                ASSERT_EQ(records.size(), 2u);
                EXPECT_EQ(std::tuple(records[0].payload, records[1].payload, records[1].info.encryptMethod),
                          std::tuple(plain, plain, EncryptMethod::Aes));
            }
            const Parser badKey(StreamType::ZVAV);
            // 20 bytes is no AES key size, so the payload must arrive still encrypted.
            StreamParser_SetDecryptKey(badKey.handle(), 1, plain.data(), 20);
            EXPECT_EQ(badKey.parse(stream).at(0).payload, body);
        }
    }
}

TEST(ZvavStream, ReadsAFrameOutOfAnotherContainerEvenWhenItIsCut)
{
    const Bytes frame = frameOf({.type = ZVAVFrameType::IFrame}, "80 00 2c 24");
    // Header and extension take 28 bytes, so a frame cut to 30 still has its width and 2 bytes of
    // payload.
    for (const auto& [length, payloadLength] : {std::pair<size_t, int>{frame.size(), 24}, {30, 2}}) {
        ParserFrameInfo record;
        record.setFrame(ByteView(frame).first(length));
        ASSERT_EQ(CZVAVStream::parseFrameRecord(record), kOk);
        EXPECT_EQ(std::tuple(record.width, record.payload, record.payloadLength),
                  std::tuple(352, &frame[28], payloadLength));
    }
    ParserFrameInfo record;
    // At 27 bytes the extension area itself is cut, and the call refuses the record.
    record.setFrame(ByteView(frame).first(27));
    EXPECT_EQ(CZVAVStream::parseFrameRecord(record), kBadArgument);
}
