/*
 * Follows frames from a shared buffer through its senders into real sockets and checks what
 * arrives at the other end. The buffer gives each frame to the attached senders, and a sender that
 * cannot write keeps its place and goes on when the buffer is next given a packet, even a null
 * one. Side data goes to a sender directly and is placed between frames. Frames are
 * self-describing lines, and a count of living packets shows how much memory is held.
 */
#include "Fixtures.h"

#include "netframework/MediaBuffer.h"
#include "netframework/MediaStreamSender.h"
#include "netframework/SockDgram.h"

#include <gmock/gmock.h>

#include <sstream>

namespace Zarvo::NetFramework {
namespace {

using testing::ElementsAre;

constexpr int kKey = 1;
constexpr int kPlain = 10;
/// More than the sockets of a Viewer hold.
constexpr size_t kHuge = 1'000'000;

class TextPacket final : public CMediaPacket {
public:
    explicit TextPacket(std::string text) : m_text(std::move(text)) { ++alive; }
    ~TextPacket() override { --alive; }

    // Packets free themselves here, so they have to be created with new.
    void release() override { delete this; }
    const uint8_t* getData() const override { return reinterpret_cast<const uint8_t*>(m_text.data()); }

    // Packets not yet released, and so still held by the buffer or a sender. A test can ask for an
    // exact count or a bound.
    static inline std::atomic<int> alive = 0;

private:
    std::string m_text;
};

/// Frames and side data are lines "name size xxx...", so that anything cut or interleaved shows.
std::string line(const std::string& name, size_t size = 1)
{
    return name + ' ' + std::to_string(size) + ' ' + std::string(size, 'x') + '\n';
}

/// A sender and the client at the other end of its connection, which reads only when told to.
struct Viewer {
    explicit Viewer(CMediaBuffer& source) : buffer(source)
    {
        // A small send buffer lets a frame of kHuge bytes get stuck halfway.
        link.server.SetSockSendBuf(8192);
        sender->AttachStream(&link.server);
        buffer.attach_sender(sender);
    }

    ~Viewer()
    {
        // The buffer must let go of the sender first, and the sender of the socket, because link
        // is destroyed right after this body.
        buffer.detach_sender(sender);
        EXPECT_EQ(sender->DetachStream(), &link.server);
        sender->Close();
    }

    void read(size_t room = 65536) { received += receive(link.client, room); }

    /// Reads, and lets the sender go on, up to the line `last`. Gives the names of all lines so far.
    std::vector<std::string> readUpTo(const std::string& last)
    {
        // One thread plays both ends, so each turn offers side data, nudges the senders with a
        // null packet, which adds no frame, and then reads to make room for more.
        EXPECT_TRUE(eventually([&] {
            sender->check_other_data();
            buffer.PutPacket(nullptr, 0, 0, 0);
            read();
            return received.ends_with(line(last));
        }));
        std::vector<std::string> names;
        std::istringstream lines(received);
        for (std::string text; std::getline(lines, text);) {
            size_t size = 0;
            std::istringstream(text) >> names.emplace_back() >> size;
            // Builds the line again from its name and size, so a missing, extra or foreign byte
            // shows. The size is checked first, so that a broken number does not build a giant
            // string.
            EXPECT_TRUE(size <= kHuge && text + '\n' == line(names.back(), size)) << "broken: " << text.substr(0, 40);
        }
        return names;
    }

    CMediaBuffer& buffer;
    Connection link;
    CMediaStreamSender* sender = CMediaStreamSender::Create();
    std::string received;
};

class MediaBuffer : public testing::Test {
protected:
    MediaBuffer() { EXPECT_EQ(StartThreadPool(4, true), 0); }

    // Cuts the line into packets of packetSize and marks the last one. The default is larger than
    // any frame used here, which makes the frame a single packet.
    void put(const std::string& name, int level, size_t size = 1, int channel = 0, size_t packetSize = kHuge * 2)
    {
        const std::string frame = line(name, size);
        for (size_t start = 0; start < frame.size(); start += packetSize) {
            const std::string packet = frame.substr(start, packetSize);
            const bool last = start + packetSize >= frame.size();
            buffer.PutPacket(MediaPacketPtr(new TextPacket(packet)), packet.size(),
                             last ? CMediaBuffer::kLastPacket : 0, CMediaBuffer::ChannelLevel(channel, level));
        }
    }

    CMediaBuffer buffer;
};

TEST_F(MediaBuffer, ASenderStartsAtAKeyFrameWithItsSideDataFirst)
{
    put("unseen", kKey);
    EXPECT_EQ(TextPacket::alive, 0);

    Viewer viewer(buffer);
    viewer.sender->PutOtherData(line("reply", 3990));
    // The reply takes 4002 bytes with its name and size. These 214 more do not fit beside it and
    // are dropped whole.
    viewer.sender->PutOtherData(line("overflow", 200));
    // The sender has seen no key frame yet, so this one is not for it.
    put("early", kPlain);
    buffer.PutPacket(nullptr, 0, 0, 0);
    put("key", kKey, 3000, 0, 1); // more packets than one write takes
    put("next", kPlain);
    EXPECT_THAT(viewer.readUpTo("next"), ElementsAre("reply", "key", "next"));
    EXPECT_EQ(TextPacket::alive, 0);
}

TEST_F(MediaBuffer, AStalledSenderLosesAgedFramesAndResumesEachChannelAtItsKeyFrame)
{
    Viewer viewer(buffer);
    put("huge", kKey, kHuge);
    put("old-key", kKey);
    put("aged", kPlain);   // 10 frames follow
    put("orphan", kPlain); // young enough, but its predecessor is lost
    put("audio", kPlain, 1, 1);
    for (int count = 0; count < 6; ++count)
        put("orphan", kPlain);
    put("new-key", kKey);
    put("last", kPlain);
    // The old key frame is sent despite the 11 frames after it, but the aged one is dropped, and
    // channel 0 then skips to its next key frame. Audio is on channel 1 and has lost nothing, so
    // it stays.
    EXPECT_THAT(viewer.readUpTo("last"), ElementsAre("huge", "old-key", "audio", "new-key", "last"));
}

TEST_F(MediaBuffer, AClientStalledMidFrameCostsBoundedMemoryAndHoldsNobodyUp)
{
    Viewer stalled(buffer);
    put("huge", kKey, kHuge);
    Viewer quick(buffer);
    for (int count = 0; count < 1000; ++count) {
        put("frame", count % 25 == 0 ? kKey : kPlain);
        // Waits for each frame before reading, so the quick client does not fall behind and gets
        // all 1000. The stalled one stays stuck in the huge frame meanwhile.
        ASSERT_TRUE(becomes(quick.link.client, POLLIN));
        quick.read();
        ASSERT_LE(TextPacket::alive, 101);
    }
    put("last", kKey);
    EXPECT_EQ(quick.readUpTo("last").size(), 1001U);
    EXPECT_EQ(stalled.readUpTo("last").front(), "huge");
}

TEST_F(MediaBuffer, ASlowReaderSeesOnlyWholeFramesAndWholeSideData)
{
    constexpr int kFrames = 600;
    Viewer viewer(buffer);
    viewer.link.client.SetSockRecvBuf(65536);
    std::jthread replies([&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            viewer.sender->PutOtherData(line("reply", 1300));
            viewer.sender->check_other_data();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int count = 0; count < kFrames; ++count) {
        put("frame", count % 5 == 0 ? kKey : kPlain, 20'000 + count, 0, 1400);
        // Reads 3001 bytes for every frame of more than 20'000, so the sender falls behind and has
        // to drop frames.
        viewer.read(3001);
    }
    // Assigning an empty jthread stops and joins the old one. A reply sent later could follow the
    // last line, and readUpTo waits for that line at the very end.
    replies = {};
    put("last", kKey);
    const std::vector<std::string> names = viewer.readUpTo("last");
    EXPECT_THAT(std::ranges::count(names, "frame"), testing::AllOf(testing::Gt(0), testing::Lt(kFrames)));
    EXPECT_THAT(names, testing::Contains("reply"));
}

TEST_F(MediaBuffer, BlockedSideDataIsReportedAsWaitingAndHoldsMediaBack)
{
    Viewer viewer(buffer);
    put("first", kKey);
    int waiting = 0;
    // Nobody reads, so the replies fill the socket until some stay behind. A negative result ends
    // the loop too and fails the check after it.
    while (waiting == 0) {
        viewer.sender->PutOtherData(line("reply", 3000));
        waiting = viewer.sender->check_other_data();
    }
    ASSERT_GT(waiting, 0);
    put("last", kKey);
    EXPECT_EQ(viewer.readUpTo("last").back(), "last");
}

TEST_F(MediaBuffer, ASenderDetachedMidFrameCanStillFinishIt)
{
    Viewer viewer(buffer);
    put("huge", kKey, kHuge);
    put("dropped", kKey);
    buffer.detach_sender(viewer.sender);
    // The huge frame is partly written and must be finished for the stream to stay readable, so
    // its packet is kept, while the one behind it is released.
    EXPECT_EQ(TextPacket::alive, 1);
    buffer.attach_sender(viewer.sender);
    put("last", kKey);
    EXPECT_THAT(viewer.readUpTo("last"), ElementsAre("huge", "last"));
}

TEST_F(MediaBuffer, ADatagramCarriesOneFrameAndANegativeLevelKeepsItsChannel)
{
    const CSockAddrIPv4 anyPort = loopback();
    CSockDgram out;
    CSockDgram in;
    ASSERT_EQ(out.Open(&anyPort) + in.Open(&anyPort), 0);
    ASSERT_EQ(out.SetRemote(addressOf(in)), 0);
    CMediaStreamSender* sender = CMediaStreamSender::Create();
    sender->AttachStream(&out);
    buffer.attach_sender(sender);

    // 111 bytes in packets of 7 are 16 packets, which have to arrive as one datagram. The video
    // frame is a plain one without a key frame before it, and a datagram socket still gets it.
    put("audio", -11, 100, 1, 7);
    put("video", kPlain, 100, 0, 7);
    for (const char* name : {"audio", "video"})
        EXPECT_EQ(becomes(in, POLLIN) ? receive(in) : "<none>", line(name, 100));
    buffer.detach_sender(sender);
    sender->DetachStream();
    sender->Close();
}

TEST_F(MediaBuffer, ASenderWhoseSocketFailsIsDroppedAlone)
{
    Viewer healthy(buffer);
    Viewer broken(buffer);
    ::shutdown(broken.link.server.GetHandle(), SHUT_WR);
    put("first", kKey);
    put("last", kPlain);
    EXPECT_THAT(healthy.readUpTo("last"), ElementsAre("first", "last"));
    // The failed sender must not keep packets that it can no longer send.
    EXPECT_EQ(TextPacket::alive, 0);
}

} // namespace
} // namespace Zarvo::NetFramework
