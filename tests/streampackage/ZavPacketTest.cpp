/*
 * Checks the ZVAV packer's frames against exact bytes, against MediaBase::parseZVAVFrame and, at
 * the end, against StreamParser. with() and encrypting() alter a copy of a frame description, so a
 * case states only what sets it apart. A packer numbers and times a frame by those it packed
 * before, so the order of the inputs is part of what is expected.
 */
#include "Packer.h"
#include "infra/Packet.h"
#include "infra/Time.h"
#include "mediabase/Zvav.h"
#include "streampackage/Package.h"
#include "streamparser/StreamParser.h"
#include "support/Files.h"

#include <cstdlib>
#include <ctime>
#include <vector>

namespace Zarvo::Test {
namespace {

// Its CRC-32 is CBF43926.
const ByteView kPayload = asBytes("123456789");
// The CRC is stored low byte first, as 2639f4cb.
const std::string kVerification = " 88 2639f4cb 0000 02 ";

template <class Change>
PackageFrameInfo with(PackageFrameInfo frame, Change change)
{
    change(frame);
    return frame;
}

PackageFrameInfo encrypting(PackageFrameInfo frame, uint16_t offset, uint32_t length)
{
    frame.encryptOffset = offset;
    frame.encryptLength = length;
    return frame;
}

TEST(ZavPacket, WritesAWholeFrame)
{
    // POSIX counts the offset westward, so EAST-8 lies 8 hours ahead of UTC. The zone stays set
    // for tests that run later in this process.
    setenv("TZ", "EAST-8", 1);
    tzset();
    Packer packer(ContainerType::ZvavAlt);
    // No key frame has come yet, so the picture is refused. It uses up no number: the next frame
    // is still number 1.
    EXPECT_EQ(packer.input(video(FrameSubType::P), kPayload), kFailed);
    // 2016-04-19 10:20:30 in that zone.
    EXPECT_EQ(packer.input(with(video(), [](auto& frame) { frame.utcTime = 1461032430; }), kPayload), kOk);

    // The length 39 is 57 bytes: 24 of header, 16 of extensions, 9 of payload and 8 of trailer,
    // which repeats the length. The date 1ea52641 reads as 4126a51e: year less 2000, month, day,
    // hour, minute and second in 6, 4, 5, 5, 6 and 6 bits. The header's last byte, e1, is the low
    // byte of the sum of the 23 before it.
    EXPECT_EQ(packer.stop(), fromHex("5a564156 fd 00 01 00 01000000 39000000 1ea52641 2800 10 e1"
                                     "80 02 28 1e  81 00 02 19" +
                                     kVerification + "313233343536373839 7a766176 39000000"));
}

TEST(ZavPacket, DescribesEachKindOfFrame)
{
    const Bytes cells(16 * 15, 0xCC);
    const auto grid = [&](uint32_t columns) {
        return with(video(FrameSubType::P), [&](auto& frame) {
            frame.gridPresent = frame.gridRows = frame.extValue1 = 1;
            frame.gridColumns = columns;
            frame.gridCells = cells.data();
        });
    };
    struct Case {
        PackageFrameInfo frame;
        int type, subtype, sequence, timestamp;
        std::string extensions;
    };
    // One packer takes these in turn, so a case's numbers depend on those above it. Pictures have
    // one sequence; sound and data share another. A picture without a time gets 40 ms times its
    // number, the seventh 280, while sound and data without one take the latest picture's. A given
    // timestamp keeps its low 16 bits: 65537 becomes 1. A width of 320 is stored as 40 units of 8;
    // 2560 would need 320 units, too many for a byte, so it goes in the wider 82 form.
    const Case cases[] = {
        {audio(EncodeType::G711A), 0xF0, 0, 1, 0, "83 01 0e 02" + kVerification},
        {with(video(FrameSubType::IVariant2, EncodeType::H264), [](auto& f) { f.width = 2560, f.keyFrameValue = 9; }),
         0xFD, 2, 1, 40, "82 02 0000 000a f000  81 00 08 19" + kVerification},
        {with(video(), [](auto& f) { f.keyFrameValue = 9; }), 0xFD, 0, 2, 80,
         "80 02 28 1e  81 00 02 19" + kVerification + "8b 09 0000"},
        {with(audio(EncodeType::G711A), [](auto& f) { f.audioRate2 = 16000; }), 0xF0, 0, 2, 80,
         "8c 08 01 0e 02 01 0000" + kVerification},
        {{.frameType = FrameType::Data, .frameSubtype = FrameSubType{5}}, 0xF1, 5, 3, 80, kVerification},
        {with(video(FrameSubType::B), [](auto& f) { f.timestamp = 65537; }), 0xFE, 0, 3, 1, kVerification},
        {grid(1), 0xFC, 0, 4, 160,
         kVerification + "99 01 01 4001 f000 00" + std::string(32, 'c') + "92 00 0100 0000 0000"},
        // This grid would make the area 256 bytes long, which the header cannot say.
        {grid(15), 0xFC, 0, 5, 200, kVerification + "92 00 0100 0000 0000"},
        // A source with a clock may show a frame at 0.
        {with(video(FrameSubType::P), [](auto& f) { f.presentationTime = 0; }), 0xFC, 0, 6, 0, kVerification},
        {with(audio(EncodeType::G711A), [](auto& f) { f.presentationTime = 0; }), 0xF0, 0, 4, 0,
         "83 01 0e 02" + kVerification},
        {video(FrameSubType::Jpeg, EncodeType::Jpeg), 0xFB, 0, 7, 280, "80 02 28 1e  81 00 05 19" + kVerification},
    };

    Packer packer(ContainerType::Zvav);
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.extensions);
        packer.file.clear();
        ASSERT_EQ(packer.input(expected.frame, kPayload), kOk);
        const auto [header, extensions, body] = MediaBase::parseZVAVFrame(packer.file).value();
        EXPECT_EQ(std::tuple(int(header.type), header.subtype, header.sequence, header.timestamp),
                  std::tuple(expected.type, expected.subtype, expected.sequence, expected.timestamp));
        EXPECT_EQ(copyOf(extensions), fromHex(expected.extensions));
    }
}

TEST(ZavPacket, GivesEachFrameTheSecondOfItsOwnMilliseconds)
{
    const auto timed = [](PackageFrameInfo frame, uint32_t milliseconds) {
        frame.timestamp = milliseconds;
        return frame;
    };
    // A muxer's sound lags its pictures, so the latest picture may lie past a second that the sound has not reached;
    // pictures without times are counted at their rate, up to and past a whole second.
    std::vector<PackageFrameInfo> sources[2];
    // The pictures end at 2110 and the sound at 1760 comes after them, so its date must step back
    // a second, to that of the first picture at 1430.
    for (uint32_t ms = 1430; ms <= 2110; ms += 40)
        sources[0].push_back(timed(video(ms == 1430 ? FrameSubType::I : FrameSubType::P), ms));
    sources[0].push_back(timed(audio(EncodeType::MpegAudio, 16000), 1760));
    sources[0].push_back(timed(audio(EncodeType::MpegAudio, 16000), 2120));
    for (int count = 0; count < 30; ++count)
        sources[1].push_back(video(count == 0 ? FrameSubType::I : FrameSubType::P));

    for (const auto& frames : sources) {
        Packer packer(ContainerType::Zvav);
        for (const PackageFrameInfo& frame : frames)
            ASSERT_EQ(packer.input(frame, kPayload), kOk);
        std::vector<std::pair<int64_t, int64_t>> times; // seconds of the date-time, whole seconds of the stamp
        // stop() returns the packer's own file, so rest stays valid through the loop. The loop
        // ends at the first bytes that do not parse, and the size check below tells whether that
        // was too early.
        for (ByteView rest = packer.stop(); const auto frame = MediaBase::parseZVAVFrame(rest);) {
            const auto at = MediaBase::ZVAVDateTime::unpack(frame->header.dateTime);
            times.emplace_back(
                static_cast<int64_t>(Infra::CTime(at.year, at.month, at.day, at.hour, at.minute, at.second).makeTime()),
                frame->header.timestamp / 1000);
            rest = rest.subspan(frame->header.totalLength);
        }
        ASSERT_EQ(times.size(), frames.size());
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_EQ(times[i].first - times[0].first, times[i].second - times[0].second) << "frame " << i;
    }
}

TEST(ZavPacket, EncryptsTheWholeBlocksOfARangeInsideThePayload)
{
    // The example of FIPS-197, C.1.
    const Bytes payload = fromHex("aa 00112233445566778899aabbccddeeff bbcc");
    Packer packer(ContainerType::Zvav);
    packer.handle()->SetEncrypt(EncryptType::Aes, fromHex("000102030405060708090a0b0c0d0e0f"));

    // 2 + 18 passes the 19 bytes of payload by one; 1 + 18 just reaches their end.
    EXPECT_EQ(packer.input(encrypting(video(), 2, 18), payload), kFailed);
    ASSERT_EQ(packer.input(encrypting(video(), 1, 18), payload), kOk);
    const MediaBase::ZVAVFrame frame = MediaBase::parseZVAVFrame(packer.file).value();
    // Of the 18 bytes asked for, one block of 16 is enciphered and bbcc stays clear, yet the
    // extension states the 18 (12) as given.
    EXPECT_EQ(copyOf(frame.body), fromHex("aa 69c4e0d86a7b0430d8cdb78070b4c55a bbcc"));
    EXPECT_EQ(copyOf(frame.extensions.last(8)), fromHex("95 00 0100 12000000"));
}

TEST(ZavPacket, PacksIntoAPacketThatHasRoom)
{
    Packer packer(ContainerType::Zvav);
    const PackageFrameInfo frame = with(video(), [](auto& f) { f.setPayload(kPayload); });
    Memory::CPacket small(40);
    Memory::CPacket large(400);

    EXPECT_EQ(packer.handle()->PackFrameToPacket(frame, small), kFailed);
    EXPECT_EQ(packer.handle()->PackFrameToPacket(frame, large), kOk);
    // The same layout as in WritesAWholeFrame, 57 bytes, for which 40 are too few.
    EXPECT_EQ(large.usedSize(), 57);
    EXPECT_EQ(copyOf(large.view()), packer.file);
}

TEST(ZavPacket, IsReadBackByTheParserClearAndEncrypted)
{
    // Offsets over 255 and lengths over 65535 need all the bytes of their fields.
    const std::pair<PackageFrameInfo, Bytes> frames[] = {
        {encrypting(video(), 300, 70'001), noise(80'000, 1)},
        {encrypting(audio(EncodeType::G711U, 16000), 0, 320), noise(320, 2)},
        {video(FrameSubType::P), noise(900, 3)},
    };
    for (const Bytes& key : {Bytes(), noise(32)}) {
        Packer packer(ContainerType::Zvav);
        packer.handle()->SetEncrypt(EncryptType::Aes, key);
        for (const auto& [frame, payload] : frames)
            packer.input(frame, payload);
        const Bytes& stream = packer.stop();
        // The whole blocks cover bytes 300 to 70299, so the 16 bytes at 70000 must be missing from
        // the stream with a key and present without one. A length cut to 16 bits would be 4465 and
        // leave them clear.
        EXPECT_EQ(asText(stream).find(asText(frames[0].second).substr(70'000, 16)) == std::string::npos, !key.empty());

        const int parser = StreamParser_Create(0);
        StreamParser_SetDecryptKey(parser, 1, key.data(), int(key.size()));
        ASSERT_EQ(StreamParser_InputData(parser, stream.data(), int(stream.size())), 0);
        for (const auto& [frame, payload] : frames) {
            StreamParser::ParserFrameInfo read;
            ASSERT_EQ(StreamParser_GetFrame(parser, &read), 0);
            EXPECT_EQ(read.frameStatus, StreamParser::FrameStatus::Good);
            // The last picture's frame carries no size or codec, so the parser has to keep those
            // of the key frame.
            EXPECT_EQ(std::tie(read.frameSubType, read.encodeType, read.width, read.sampleRate),
                      std::tuple(frame.frameSubtype, frame.encodeType, int(frame.width), int(frame.sampleRate)));
            EXPECT_TRUE(copyOf(read.payloadBytes()) == payload);
        }
        StreamParser_Destroy(parser);
    }
}

} // namespace
} // namespace Zarvo::Test
