/*
 * Checks which parts of a media frame its copies share and which belong to the single object.
 * Bytes and the header fields are held in a common block, while the level and the RTP details stay
 * with the CMediaFrame itself. Frames without a header, such as views or packets with too little
 * room, must ignore header setters and answer with defaults.
 */
#include "streamsvr/util/MediaFrame.h"
#include "LogCapture.h"

#include <gmock/gmock.h>

using namespace Zarvo;
using namespace Zarvo::StreamSvr;
using testing::HasSubstr;

TEST(MediaFrame, CopiesShareBytesAndHeaderButNotTheLevel)
{
    CMediaFrame frame(8);
    ASSERT_TRUE(frame.setSize(0));
    CMediaFrame copy = frame;
    // Written through the copy and read through the original. Only 8 of the 10 bytes fit, and the
    // return value says so.
    EXPECT_EQ(copy.putBuffer(asBytes("0123456789")), 8);
    copy.setChannel(4);
    copy.setLevel(-11);

    EXPECT_EQ(asText(frame.bytes()), "01234567");
    EXPECT_FALSE(frame.setSize(9));
    EXPECT_EQ(frame.getChannel(), 4);
    EXPECT_EQ(frame.getLevel(), 0);
    EXPECT_EQ(CMediaFrame(frame.getStreamFrame()).getChannel(), 4);
}

TEST(MediaFrame, HeaderKeepsKindTagsAndTimes)
{
    Stream::CMediaFrame frame(10);
    const Stream::CMediaFrame::Header& header = *frame.header();
    EXPECT_TRUE(header.firstPiece && header.lastPiece);
    EXPECT_EQ(header.capacity, 10);

    frame.setFrameType('I');
    // The frame type decides where the byte goes: to the video tag for I, to the audio tag for A.
    // The second call leaves the video values as they were.
    frame.setKindByte(1);
    EXPECT_EQ(std::pair(frame.frame_type(), +header.kind), std::pair(+'I', +'V'));
    frame.setFrameType('A');
    frame.setKindByte(2);
    EXPECT_EQ(std::pair(frame.frame_type(), +header.videoSubtype), std::pair(+'A', +'I'));
    EXPECT_EQ(std::pair(+header.videoTag, +header.audioTag), std::pair(1, 2));

    // Times are kept to the millisecond, so 100.0009 reads as 100. Negative values become 0, and
    // huge ones stop at 4294967295, the largest 32-bit number.
    for (const auto& [set, read] : {std::pair(100.25, 100.25), {100.0009, 100}, {-1, 0}, {1e30, 4294967295}}) {
        frame.setUtcTime(set);
        EXPECT_DOUBLE_EQ(frame.getUtcTime(), read);
    }
    // Slots run from 0 to 5. The writes to -1 and 6 must vanish without touching a neighbour.
    for (int slot = -1; slot <= 6; ++slot)
        frame.setTimestamp(100 + slot, slot);
    EXPECT_THAT(header.times, testing::ElementsAre(100, 101, 102, 103, 104, 105));
    EXPECT_EQ(frame.getTimestamp(6), 0);
}

TEST(MediaFrame, APacketWithoutRoomForAHeaderIsNotWrittenTo)
{
    CMediaFrame frame{Memory::CPacket(4, 8)};
    frame.setSequence(7);
    frame.setTimestamp(7, 5);
    EXPECT_EQ(frame.getSequence(), 0);
    EXPECT_EQ(frame.getTimestamp(5), 0);
}

TEST(MediaFrame, AViewKeepsItsBlockAliveAndHasNoHeader)
{
    CMediaFrame view;
    {
        // This handle ends with the inner scope, and from then on the view alone holds the block.
        const Stream::CMediaFrame block = CMediaFrame::copyOf(asBytes("..packet..")).getStreamFrame();
        view = CMediaFrame::viewOf(block, block.view().subspan(2, 6));
    }
    // Has the same size as the block, so if that had been released, this frame could take over its
    // memory and the text below would turn into x.
    const CMediaFrame wouldReuseTheBlock = CMediaFrame::copyOf(asBytes("xxxxxxxxxx"));
    view.setChannel(2);
    view.setRtpInfo({.parsePosition = 8});

    EXPECT_EQ(asText(view.bytes()), "packet");
    // The channel belongs in a header, so setting it had no effect, whereas the RTP details were
    // kept.
    EXPECT_EQ(view.getChannel(), -1);
    EXPECT_EQ(view.getUtcTime(), -1.0);
    EXPECT_EQ(view.getRtpInfo()->parsePosition, 8);
    EXPECT_EQ(view.getData(), nullptr);
    EXPECT_FALSE(view.getStreamFrame().valid());
    EXPECT_EQ(wouldReuseTheBlock.getRtpInfo(), nullptr);
}

TEST(MediaFrame, AnUnknownMemoryTypeIsReportedAndHoldsNothing)
{
    Zarvo::Test::LogCapture log;
    // Construction does not fail; the frame is left without a buffer, so it takes no bytes.
    CMediaFrame frame(8, MemoryType{2});
    EXPECT_THAT(log.take(), HasSubstr("Unknown memory manager type!type:2"));
    EXPECT_EQ(frame.putBuffer(asBytes("x")), 0);
    EXPECT_FALSE(frame.valid());
}
