/*
 * Tests the sending policy as its users see it: frames go in and out while a test clock moves, and
 * the counts, delays, rates and encoder settings that result are checked. Most decisions are taken
 * when a frame is pushed, so a test first lets time pass and then pushes one more. Bitrate changes
 * reach the encoder from another thread and are waited for.
 */
#include "netautoadaptor/Doubles.h"

namespace Zarvo::NetAutoAdaptor {
namespace {

class Policy : public testing::Test {
protected:
    /// One frame interval passes, and then a frame comes.
    void push(int level, int length = 100)
    {
        clock.advance(40);
        EXPECT_EQ(policy->pushFrame(testFrame(level, length)), 0);
    }

    void drain()
    {
        for (FramePtr frame; policy->popFrame(frame) == 0;) {
        }
    }

    // First in the fixture, so that frames and policy are made under this clock and are gone
    // before it is.
    TestClock clock;
    std::shared_ptr<TestEncoder> encoder = std::make_shared<TestEncoder>();
    std::shared_ptr<INAAPolicy> policy = INAAPolicy::create({}, encoder);
};

TEST_F(Policy, KeepsItsConfigurationWhenANewOneIsUnsound)
{
    EXPECT_EQ(policy->config({.policy = 0x2}), -1);
    EXPECT_EQ(policy->config({.threshold = 1200}), -1);
    EXPECT_EQ(policy->getConfig().threshold, 400);
    // Adjusting the bitrate needs an encoder to adjust.
    EXPECT_EQ(INAAPolicy::create({}, nullptr)->config({.policy = kPolicyAdjustBitrate}), -1);
}

TEST_F(Policy, DropsTheExcessDelayOnceItsAlgorithmSaysSo)
{
    // The bounds are 400, 800, 1200, 1600 and 2000 ms, and each 40 ms of excess is a frame.
    const struct {
        int algorithm;
        int delay;
        int dropped;
    } cases[] = {{ALG_NONE, 1600, 0}, {ALG_NONE, 1700, 32},    {ALG_NONE, 1999, 39},
                 {ALG_SVC, 1300, 2},  {ALG_DROPALL, 1300, 32}, {ALG_DROPALL, 1200, 0}};
    for (const auto& each : cases) {
        policy = INAAPolicy::create({}, encoder);
        policy->setAlgorithm(each.algorithm);
        // These 60 frames carry the same time, so the queue's delay is exactly what the clock
        // advances by. The 61st triggers the decision and counts in the total.
        for (int i = 0; i < 60; ++i)
            policy->pushFrame(testFrame(i == 0 ? 1 : 2));
        clock.advance(each.delay);
        policy->pushFrame(testFrame(2));
        EXPECT_EQ(61 - policy->getFrameCount(0), each.dropped) << each.algorithm << " " << each.delay;
    }
}

TEST_F(Policy, MakesRoomInAFullQueueOnlyIfItMayDrop)
{
    policy->config({.maxDataLength = 1});
    // Three frames of 300 bytes fit. The fourth would make 1200, so one of level 2 goes to let the
    // level 1 in.
    for (const int level : {1, 2, 2, 1})
        push(level, 300);
    EXPECT_EQ(policy->getFrameLength(1), 600);
    EXPECT_EQ(policy->getFrameLength(2), 300);

    policy->config({.policy = 0, .maxDataLength = 1});
    clock.advance(60'000);
    // With dropping off, the long delay changes nothing and the frame that does not fit is
    // refused. The next one, of 100 bytes, still fits.
    EXPECT_EQ(policy->pushFrame(testFrame(1, 300)), -1);
    push(2);
    EXPECT_EQ(policy->getFrameCount(0), 4);
    // The oldest frame has waited for three intervals of 40 ms, the 60,000 and one more interval.
    EXPECT_EQ(policy->getDelay(), 60'160U);
}

TEST_F(Policy, MeasuresPicturesAndBytesOverTwoSeconds)
{
    // The 21st round starts 2000 ms after the first, and its priority frame ends the period.
    // 256,000 bytes in 2 s are 1,024,000 bits a second, or 1000 in units of 1024; 280 bytes more
    // on the input make it 1001. Priority frames do not count as pictures, hence 10 a second.
    for (int i = 0; i <= 20; ++i) {
        policy->pushFrame(testFrame(kPriorityLevel, 280));
        policy->pushFrame(testFrame(1, 12520));
        drain();
        clock.advance(100);
    }
    // Both are 20 times 12,800 bytes; the input has the audio frame that ended the period too.
    int in = 0;
    int out = 0;
    policy->getBitrate(in, out);
    EXPECT_EQ(policy->getFps(), 10);
    EXPECT_EQ(in, 1001);
    EXPECT_EQ(out, 1000);
}

TEST_F(Policy, LowersTheBitrateForOutsideDelayRaisesItAfterACalmAndRestoresItOnReset)
{
    int extraDelay = 500;
    policy->config({.policy = kPolicyAdjustBitrate, .resumeSlot = 1000});
    policy->setAlgorithm(ALG_FIXEDRATIO);
    policy->setUserData(&extraDelay);
    policy->setDelayProc([](void* data, DelayInfo& info) { info.extraDelayMs = *static_cast<int*>(data); });
    // Each frame is taken out before the next comes, so the queue adds no delay and the outside
    // delay alone decides.
    const auto play = [&](int frames) {
        for (; frames > 0; --frames, drain())
            push(1);
    };

    play(5);
    // 500 ms is over the threshold of 400. The fixed ratio takes the rate to 85 percent, 2048 to
    // 1740, and later up by a tenth, 1740 to 1914.
    EXPECT_TRUE(encoder->bitrates.waitFor({2048, 1740}));
    extraDelay = 0;
    // 30 frames take 1200 ms, longer than the resume slot of 1000.
    play(30);
    EXPECT_TRUE(encoder->bitrates.waitFor({2048, 1740, 1914}));
    policy->reset();
    // Read without waiting, so reset must have restored the rate by the time it returns.
    EXPECT_EQ(encoder->bitrate(), 2048);
}

} // namespace
} // namespace Zarvo::NetAutoAdaptor
