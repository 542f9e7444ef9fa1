/*
 * Tests which frames the send queue gives up and which it must keep. Frames are written as a
 * string of levels, pushed, thinned out by one call and followed by more frames; what then comes
 * out is drawn in the same string with dots for the losses. A frame builds on the lower or equal
 * levels before it, so a loss also decides which later arrivals are still of use. Priority frames
 * leave the queue ahead of the rest.
 */
#include "netautoadaptor/FrameList.h"

#include "netautoadaptor/Doubles.h"

#include <functional>

namespace Zarvo::NetAutoAdaptor {
namespace {

/// Frames of 100 bytes, each written as its level, 'a' for a priority frame or 'r' for a report of level 1.
class Queue : public CFrameList {
public:
    Queue() : CFrameList(1 << 20, {}) {}

    void push(std::string_view frames)
    {
        for (const char name : frames) {
            const auto frame = testFrame(name == 'a' ? kPriorityLevel : name == 'r' ? 1 : name - '0');
            frame->sideData = name == 'r';
            // The tag is the frame's place in the string across several pushes, which lets drain()
            // mark it whatever order it comes out in.
            frame->tag = static_cast<int>(m_pushed.size());
            m_pushed += name;
            // A frame that the queue discards on arrival, because its chain is broken, still gets
            // 0.
            EXPECT_EQ(pushFrame(frame), 0);
        }
    }

    /// All that was pushed, with '.' for what does not come out.
    std::string drain()
    {
        // Level 0 stands for all levels together.
        EXPECT_EQ(length(0), 100 * count(0));
        std::string left(m_pushed.size(), '.');
        for (FramePtr frame; popFrame(frame) == 0;)
            left[frame->getTag()] = m_pushed[frame->getTag()];
        EXPECT_EQ(count(0), 0);
        return left;
    }

private:
    std::string m_pushed;
};

TEST(FrameList, DropsWhatNothingDependsOn)
{
    // The result is a number of frames, or of bytes for clearLength and setQueue. In the second
    // case the last 3 of 133 goes, so the arriving 3 and 5 are lost too, until a 2 restarts the
    // chain and the 3 behind it is kept. In 1212 asking for nine drops three, as the newest level
    // 1 stays. Clearing 150 bytes takes two whole frames, 200. dropFrame and clearLength spare
    // priority frames, while a smaller setQueue can cost the older one.
    const struct {
        const char* queued;
        std::function<int(Queue&)> drop;
        int dropped;
        const char* arriving;
        const char* left;
    } cases[] = {
        {"13331", [](Queue& q) { return q.dropLevelFrameByCount(3, 2); }, 2, "3", "13..13"},
        {"133", [](Queue& q) { return q.dropLevelFrameByCount(3, 1); }, 1, "3a523", "13..a.23"},
        {"1", [](Queue& q) { return q.dropLevelFrameByCount(1, 5); }, 0, "2", "12"},
        {"aa2a", [](Queue& q) { return q.dropFrame(5); }, 0, "", "aa2a"},
        {"12321321", [](Queue& q) { return q.dropFrame(3); }, 3, "2", "12..1.212"},
        {"1212", [](Queue& q) { return q.dropFrame(9); }, 3, "212", "..1..12"},
        // A report neither restarts a chain nor ends the dropping.
        {"122r2", [](Queue& q) { return q.dropFrame(1); }, 1, "r212", "122r.r.12"},
        {"12r", [](Queue& q) { return q.clearLength(200, false); }, 200, "21", "..r.1"},
        {"1233", [](Queue& q) { return q.shield(3), q.dropFrame(1); }, 1, "321", "1.333.1"},
        {"133231", [](Queue& q) { return q.setAlgorithm(ALG_SVC, 1, {}), q.dropFrame(1); }, 1, "", "13.231"},
        {"1221", [](Queue& q) { return q.setAlgorithm(ALG_LGOP_REFI, 1, 2), q.dropFrame(1); }, 1, "", "1.21"},
        {"144", [](Queue& q) { return q.setAlgorithm(ALG_LGOP_REFI, 1, 2), q.dropFrame(1); }, 1, "324", "14..24"},
        {"a1231", [](Queue& q) { return q.clearLength(150, false); }, 200, "", "a1..1"},
        {"a12", [](Queue& q) { return q.clearLength(900, false); }, 200, "2", "a..."},
        {"aa123", [](Queue& q) { return q.shield(3), q.setQueue(300); }, 200, "", "aa..3"},
        {"aa123", [](Queue& q) { return q.shield(3), q.setQueue(100); }, 400, "", ".a..."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.left);
        Queue queue;
        // The frames that arrive after the drop show whether the queue remembers the broken chain.
        queue.push(each.queued);
        EXPECT_EQ(each.drop(queue), each.dropped);
        queue.push(each.arriving);
        EXPECT_EQ(queue.drain(), each.left);
    }
}

TEST(FrameList, SendsPriorityFramesFirstAndRefusesWhatIsInvalid)
{
    Queue queue;
    queue.push("12a");
    // A level out of range is refused by -1, both when pushing and when counting.
    EXPECT_EQ(queue.pushFrame(testFrame(11)), -1);
    EXPECT_EQ(queue.count(11), -1);
    // This algorithm needs a parameter, and 1 is refused, while the cases above use 2.
    EXPECT_EQ(queue.setAlgorithm(ALG_LGOP_REFI, 1, std::nullopt), -1);
    EXPECT_EQ(queue.setAlgorithm(ALG_LGOP_REFI, 1, 1), -1);
    // A frame that another thread stamped later has not waited for ages.
    EXPECT_EQ(queue.delay(0), 0U);

    std::vector<int> levels;
    for (FramePtr frame; queue.popFrame(frame) == 0;)
        levels.push_back(frame->getLevel());
    // The priority frame was pushed last and comes out first; the others keep their order.
    EXPECT_THAT(levels, testing::ElementsAre(kPriorityLevel, 1, 2));
}

} // namespace
} // namespace Zarvo::NetAutoAdaptor
