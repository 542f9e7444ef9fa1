/*
 * Drives the parser through its flat, handle-based functions, partly directly and partly through
 * the Parser helper. The tests cover the life of a handle, the codes for bad arguments and what
 * happens to input that is pending, of unknown type or without an end. Type detection comes first
 * when no type is given: input is held until the type is known, and records appear only after
 * that. Records have to be taken before the next input, or they are gone.
 */
#include "Parsing.h"
#include "support/Media.h"
#include "support/ZvavClip.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

using namespace Zarvo;
using namespace Zarvo::StreamParser;
using namespace Zarvo::Test;

TEST(ParserHandles, RunFrom1To1023AndTheLowestFreeOneIsReused)
{
    for (int expected = 1; expected <= 1023; ++expected)
        ASSERT_EQ(StreamParser_Create(0), expected);
    // All 1023 handles are in use, and 0 is the answer when none is free.
    EXPECT_EQ(StreamParser_Create(0), 0);
    EXPECT_EQ(StreamParser_Destroy(700), kOk);
    EXPECT_EQ(StreamParser_Destroy(7), kOk);
    EXPECT_EQ(StreamParser_Destroy(7), kBadHandle);
    // Both 7 and 700 are free, and 7 is the lower. That leaves 700 as the unused handle within the
    // range for the check below.
    EXPECT_EQ(StreamParser_Create(0), 7);

    ParserFrameInfo frame;
    for (const int bad : {-1, 0, 700, 1024})
        EXPECT_EQ(StreamParser_GetFrame(bad, &frame), kBadHandle);
    // Handles are shared by the whole process, so the next test would get none if these were kept.
    // The result is not looked at, since 700 is already free.
    for (int handle = 1; handle <= 1023; ++handle)
        StreamParser_Destroy(handle);
}

TEST(ParserHandles, MayBeDestroyedTwiceDuringARunningCall)
{
    const Bytes stream = noise(1 << 20);
    // The stream and the latch are declared before the thread, which is joined when its scope
    // ends, so both outlive its use of them.
    const int handle = StreamParser_CreateWithType(int(StreamType::ZVAV), 0);
    std::latch started(1);
    std::jthread feeder([&] {
        started.count_down();
        // Ends when an input call no longer returns kOk, which the first Destroy below brings
        // about.
        while (StreamParser_InputData(handle, stream.data(), int(stream.size())) == kOk) {
        }
    });
    // The latch shows that the thread runs, not that it is inside a call; the yield and the
    // mebibyte of input make that likely.
    started.wait();
    std::this_thread::yield();
    EXPECT_EQ(StreamParser_Destroy(handle), kOk);
    EXPECT_EQ(StreamParser_Destroy(handle), kBadHandle);
}

TEST(ParserApi, RefusesBadArguments)
{
    const Parser parser(StreamType::ZVAV);
    const uint8_t byte = 0;
    // A length of 0 is no error, whereas a null pointer with a length and a negative length are
    // refused with different codes.
    EXPECT_EQ(StreamParser_InputData(parser.handle(), &byte, 0), kOk);
    EXPECT_EQ(StreamParser_InputData(parser.handle(), nullptr, 1), kUnavailable);
    EXPECT_EQ(StreamParser_InputData(parser.handle(), &byte, -1), kBadArgument);
    EXPECT_EQ(StreamParser_InputRoom(parser.handle(), 0), nullptr);
    EXPECT_EQ(StreamParser_InputRoom(0, 16), nullptr);

    ParserRtpParam param{.frameRate = 9};
    // One less than the 48 bytes of the structure, so both setting and getting are refused.
    unsigned size = 47;
    EXPECT_EQ(StreamParser_SetRtpParam(0, 0, nullptr, 48), kBadArgument);
    EXPECT_EQ(StreamParser_SetRtpParam(parser.handle(), 0, &param, size), kBadArgument);
    EXPECT_EQ(StreamParser_GetRtpParam(parser.handle(), 0, &param, &size), kBadArgument);
    size = 100;
    EXPECT_EQ(StreamParser_GetRtpParam(parser.handle(), 0, &param, &size), kOk);
    // The size comes back as the 48 bytes written, not the 100 offered. A rate of 0 in place of
    // the 9 shows that the structure was filled in and that the refused call above stored nothing.
    EXPECT_EQ(std::pair(size, param.frameRate), std::pair(48u, 0));
    // For index 1 the call succeeds but has nothing to give, which the size of 0 tells.
    EXPECT_EQ(StreamParser_GetRtpParam(parser.handle(), 1, &param, &size), kOk);
    EXPECT_EQ(size, 0u);
}

TEST(ParserApi, KeepsTheStreamsBeginningUntilItsTypeIsKnownWhateverElseIsCalled)
{
    const std::vector<Bytes> frames = zvavFrames();
    const Bytes stream = joined(frames);
    const Parser parser;
    // One byte short of 4096; the single byte handed over further down settles the type.
    EXPECT_EQ(parser.input(copyOf(ByteView(stream).first(4095))), kTypeNotYetKnown);

    // Neither call may start the parser or drop the 4095 bytes that wait for a type, or the first
    // frame would be missing below.
    ParserRtpParam param;
    unsigned size = sizeof param;
    EXPECT_EQ(StreamParser_SetRtpParam(parser.handle(), 0, &param, size), kOk);
    EXPECT_EQ(StreamParser_GetRtpParam(parser.handle(), 0, &param, &size), kOk);

    EXPECT_EQ(parser.input(ByteView(stream).subspan(4095, 1)), kOk);
    // Taken here because the next input drops whatever has not been taken.
    std::vector<Record> records = parser.take();
    for (const Record& record : parser.parse(ByteView(stream).subspan(4096)))
        records.push_back(record);
    ASSERT_EQ(records.size(), frames.size());
    EXPECT_EQ(records[0].frame, frames[0]);
}

TEST(ParserApi, GivesUpTheBeginningOfAStreamThatStaysUnknownForAMebibyte)
{
    // A frame of a type that the detector does not count, which only a parser started at the beginning delivers.
    Bytes early;
    MediaBase::ByteWriter out(early);
    writeZVAVFrame(out, {.type = MediaBase::ZVAVFrameType::Data}, {}, Bytes(20, 0xEE));
    const std::vector<Bytes> frames = zvavFrames();

    for (const size_t unknownBytes : {1048576, 1048577}) {
        const Parser parser;
        // Only filler is added behind the frame, which stays whole at the start of the stream.
        early.resize(unknownBytes, 0xEE);
        EXPECT_EQ(parser.input(early), kTypeNotYetKnown);
        // The comparison adds 1 when it holds: with exactly 1048576 bytes the early frame is still
        // there and is delivered, with one byte more the beginning has been given up and only the
        // later frames come.
        EXPECT_EQ(parser.parse(joined(frames)).size(), frames.size() + (unknownBytes == 1048576));
    }
}

TEST(ParserApi, TellsTheSoundThatTheTablesNameBeforeAnyOfItComes)
{
    // The sound starts 3 s behind the pictures, far behind the first bytes.
    const std::string pictures = "-f lavfi -i testsrc2=size=320x240:duration=5:rate=25";
    const std::string sound = pictures + " -itsoffset 3 -f lavfi -i sine=duration=2:sample_rate=";
    const std::string h264 = " -c:v libx264 -bf 0";
    const struct {
        std::string arguments;
        std::string extension;
        EncodeType named;
    } cases[] = {
        {sound + "48000" + h264 + " -c:a aac", "ts", EncodeType::Aac},
        {sound + "8000" + h264 + " -c:a pcm_alaw", "avi", EncodeType::G711A},
        {sound + "48000" + h264 + " -c:a aac", "flv", EncodeType::Aac},
        {pictures + h264, "ts", EncodeType::Unknown},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments + " ." + each.extension);
        const Bytes stream = readFile(fixture(each.arguments, each.extension));
        const Parser parser;
        // Starts at a value that is not the answer, so that the 0 below proves the call wrote to
        // it.
        int32_t named = -1;
        EXPECT_EQ(StreamParser_GetDeclaredAudio(parser.handle(), &named), kOk);
        EXPECT_EQ(named, 0);
        // Little enough that no sound is among the records, which the loop below makes sure of;
        // the type named afterwards can then come only from the tables.
        ASSERT_EQ(parser.input(ByteView(stream).first(32 * 1024)), kOk);
        for (const Record& record : parser.take())
            ASSERT_EQ(record.info.frameType, FrameType::Video);
        EXPECT_EQ(StreamParser_GetDeclaredAudio(parser.handle(), &named), kOk);
        EXPECT_EQ(EncodeType{named}, each.named);
    }
    EXPECT_EQ(StreamParser_GetDeclaredAudio(0, nullptr), kBadArgument);
}

TEST(ParserApi, DropsUntakenRecordsAtTheNextInput)
{
    const std::vector<Bytes> frames = zvavFrames();
    const Parser parser(StreamType::ZVAV);
    EXPECT_EQ(parser.input(frames[0]), kOk);
    EXPECT_EQ(parser.input(frames[1]), kOk);
    // Two inputs without a take between them leave a single record.
    EXPECT_EQ(fieldOf(parser.take(), &ParserFrameInfo::sequence), std::vector{1});
}

TEST(ParserApi, AcceptsATypeWithoutAParserAndDeliversNothing)
{
    const Parser parser(StreamType::Asf);
    EXPECT_EQ(parser.input(joined(zvavFrames())), kOk);
    EXPECT_TRUE(parser.take().empty());
}

TEST(ParserApi, DropsAFrameThatNeverEndsAndGoesOn)
{
    const Parser parser(StreamType::RawH264);
    EXPECT_EQ(parser.input(fromHex("00000001 65 88 80")), kOk);
    const Bytes filler(1 << 20, 0xEE);
    // Sixty-three mebibytes and the seven bytes of the opening still fit; the sixty-fourth goes
    // over the limit and the pending frame is dropped.
    for (int mebibytes = 1; mebibytes < 64; ++mebibytes)
        ASSERT_EQ(parser.input(filler), kOk);
    EXPECT_EQ(parser.input(filler), kBufferTooSmall);

    const Bytes video = readFile(videoFixture());
    // The records equal those of a new parser, so nothing of the dropped frame, not even its place
    // in the numbering, may remain.
    EXPECT_EQ(parser.parse(video), Parser().parse(video));
}

// With a rescan or a move of the pending bytes at every input, these would outlast the test's time limit by far.
TEST(ParserApi, DoesNotGoOverAPendingFrameAgain)
{
    const std::pair<StreamType, const char*> openings[] = {
        {StreamType::ZVAV, "5a564156"}, {StreamType::RawH264, "00000001 65"}, {StreamType::RawMpeg2, "00000100"}};
    // Without a zero byte the filler can hold no start code, so the opened frame stays pending.
    const Bytes filler(64, 1);
    for (const auto& [type, opening] : openings) {
        const Parser parser(type);
        parser.input(fromHex(opening));
        // These are 131072 inputs and 8 MiB for each type. Going over all pending bytes each time
        // would mean some 550 billion bytes instead.
        for (int piece = 0; piece < 128 * 1024; ++piece)
            ASSERT_EQ(parser.input(filler), kOk);
    }
}
