/*
 * Feeds hand-made RTP audio packets into CDataSink and checks its loss statistics and the frames
 * that attached procedures receive. A procedure is attached for one packet type, before or after
 * init(), and putPacket() leads to its calls. A media adapter, set before init() here, can change
 * or refuse the payload on the way.
 */
#include "streamsvr/media/data/DataSink.h"
#include "mediabase/ByteWriter.h"
#include "streamsvr/media/SessionRig.h"

namespace Zarvo::StreamSvr {
namespace {

using enum SessionPacketType;

/// One G.711 sample, behind an interleave prefix.
Bytes audioPacket(uint16_t sequence, uint32_t ssrc = 9)
{
    // The prefix announces 13 bytes: a 12-byte RTP header and the sample. 0x88 is the marker bit
    // with payload type 8.
    Bytes packet = {'$', 2, 0, 13, 0x80, 0x88};
    MediaBase::ByteWriter out(packet);
    out.be16(sequence);
    out.be32(sequence);
    out.be32(ssrc);
    out.u8(0xD5);
    return packet;
}

class DataSink : public testing::Test {
protected:
    DataSink() { startLibrary(); }

    int init() { return sink.init(Rtp, peerDescription(), {}, true); }
    int put(ByteView bytes) { return sink.putPacket(kAudio, CMediaFrame::copyOf(bytes)); }

    // Reading the report also ends an interval: the next one counts its losses from here.
    TrackInfo report()
    {
        TrackInfo info;
        EXPECT_EQ(sink.getTrackInfo(kAudio, info), 0);
        return info;
    }

    Frames frames;
    const DataProc collect = [this](int, const CMediaFrame& frame) { frames.push_back(frame); };
    CDataSink sink;
};

TEST_F(DataSink, CountsLossesForEachReportAndInTotal)
{
    // The fraction is lost * 256 / expected: from 65530 to 65535 six are expected and three come,
    // so 3 * 256 / 6 = 128. Counting goes on across the wrap to 0, and the repeated 2 does not
    // make up for the lost 1. Packet 4, coming after 5, still counts as lost. A new SSRC and the
    // jump from 20001 back to 50 add no loss, while the total is kept.
    const struct {
        std::vector<uint16_t> sequences;
        uint32_t ssrc;
        uint32_t lost;
        uint8_t fraction;
        uint16_t highest;
    } intervals[] = {
        {{65530, 65531, 65535}, 9, 3, 128, 65535}, {{0, 2, 2, 3}, 9, 1, 64, 3}, {{5, 4, 6, 7}, 9, 1, 64, 7},
        {{20000, 20001}, 10, 0, 0, 20001},         {{50, 51}, 10, 0, 0, 51},
    };
    ASSERT_EQ(init(), 0);
    uint32_t total = 0;
    for (const auto& [sequences, ssrc, lost, fraction, highest] : intervals) {
        SCOPED_TRACE(highest);
        // The first comes bare, and the others as one run with a torn end.
        put(ByteView(audioPacket(sequences[0], ssrc)).subspan(4));
        Bytes run;
        for (const uint16_t sequence : std::span(sequences).subspan(1))
            append(run, audioPacket(sequence, ssrc));
        // The last byte is cut off, so packet 999 must not count, though its header is whole.
        append(run, ByteView(audioPacket(999, ssrc)).first(16));
        put(run);

        const TrackInfo info = report();
        EXPECT_EQ(info.ssrc, ssrc);
        EXPECT_EQ(info.lostSinceReport, lost);
        EXPECT_EQ(info.lostInTotal, total += lost);
        EXPECT_EQ(info.fractionLost, fraction);
        EXPECT_EQ(info.sequence, highest);
    }
}

TEST_F(DataSink, AttachmentsMadeEarlyCanFailInitAndBeTakenBack)
{
    EXPECT_EQ(sink.attach(Rtp, collect), 0);
    EXPECT_EQ(sink.attach(Rtp, collect), -1);
    EXPECT_EQ(sink.attach(Ts, collect), 0);
    EXPECT_EQ(init(), -1);
    EXPECT_EQ(put(audioPacket(1)), -1);

    EXPECT_EQ(sink.detach(Ts), 0);
    EXPECT_EQ(sink.detach(Ts), -1);
    EXPECT_EQ(init(), 0);
    EXPECT_EQ(put(audioPacket(1)), 0);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(copyOf(frames[0].bytes()), audioPacket(1));
}

TEST_F(DataSink, AProcedureMayDetachItself)
{
    ASSERT_EQ(init(), 0);
    int calls = 0;
    // This procedure goes away while the sink is calling it, and the one attached after it must
    // still get both packets.
    sink.attach(Zvav, [&](int, const CMediaFrame&) {
        EXPECT_EQ(sink.detach(Zvav), 0);
        ++calls;
    });
    sink.attach(Rtp, collect);
    put(audioPacket(1));
    put(audioPacket(2));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(frames.size(), 2);
}

TEST_F(DataSink, AFrameThatTheAdapterRefusesIsLeftOut)
{
    const auto adapter = std::make_shared<ScramblingAdapter>();
    sink.setMediaAdapter(adapter);
    sink.attach(Zvav, collect);
    ASSERT_EQ(init(), 0);
    for (const uint16_t sequence : {1, 2, 3}) {
        adapter->failing = sequence == 2;
        put(audioPacket(sequence));
    }
    // Three packets go in and two bodies come out, with the sample 0xD5 turned into 0x80 by the
    // adapter.
    EXPECT_EQ(bodiesOf(frames), (std::vector<Bytes>{{0x80}, {0x80}}));
}

} // namespace
} // namespace Zarvo::StreamSvr
