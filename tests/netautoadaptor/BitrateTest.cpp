/*
 * Drives the bitrate adjuster through its manager, with an encoder that records each rate it is
 * given. Members join a common group, and asking leave to rise depends on the others in it.
 * Granted rises are carried out by a background thread, so the tests wait for the recorded rates.
 * A test clock stands in for real waiting.
 */
#include "netautoadaptor/AdjustManager.h"
#include "netautoadaptor/Doubles.h"

namespace Zarvo::NetAutoAdaptor {
namespace {

struct Member {
    Member() { manager->init({.uid = 7}, kPolicyAdjustBitrate, encoder); }

    /// Also gives the adjuster its bounds, as a request would.
    int carryOut(AdjustOp op, int bandwidth = 0)
    {
        manager->notifyAdjust(0, AdjustOp::Cancel);
        manager->adjust({op, bandwidth});
        return encoder->bitrate();
    }

    // Asking is not a mere query: a grant starts the rise, and even a refusal can affect whose
    // turn is next.
    bool mayIncrease() { return manager->notifyAdjust(0, AdjustOp::Increase) == 0; }

    std::shared_ptr<TestEncoder> encoder = std::make_shared<TestEncoder>();
    std::unique_ptr<CAdjustManager> manager = createByName<CAdjustManager>();
};

TEST(Bitrate, FallsToTheBandwidthAndClimbsBackWithinItsBounds)
{
    using enum AdjustOp;
    // The steps build on each other, since one member goes through them all. A bandwidth above the
    // current rate changes nothing, 100 ends at the floor of 512, and Resume goes straight back to
    // the nominal 2048.
    const struct {
        AdjustOp op;
        int bandwidth;
        int bitrate;
    } steps[] = {{Increase, 0, 2048},   {Decrease, 3000, 2048}, {Decrease, 2100, 1843}, {Increase, 0, 1914},
                 {Decrease, 1000, 937}, {Increase, 0, 1000},    {Increase, 0, 1239},    {Decrease, 100, 512},
                 {Decrease, 100, 512},  {Resume, 0, 2048}};
    Member member;
    for (const auto& step : steps)
        EXPECT_EQ(member.carryOut(step.op, step.bandwidth), step.bitrate);
}

TEST(Bitrate, RisesOnlyForTheWeakestOfAGroupWhenSynchronised)
{
    Member weak;
    Member strong;
    weak.carryOut(AdjustOp::Decrease, 1000);
    strong.carryOut(AdjustOp::Decrease, 2000);
    // Set through one member, but it binds the whole group: the one at the higher rate must wait
    // for the other.
    weak.manager->setAlgorithm(ALG_FORCESYNC, kAlgorithmOn);
    EXPECT_FALSE(strong.mayIncrease());
    EXPECT_TRUE(weak.mayIncrease());
    EXPECT_TRUE(weak.encoder->bitrates.waitFor({2048, 937, 1000}));
}

TEST(Bitrate, RisesSlowlyAndInTurnsWhenAskedAndTheGroupEndsWithItsMembers)
{
    // Declared outside the block so that it outlives the members and their thread.
    TestClock clock;
    {
        Member first;
        Member second;
        first.manager->setAlgorithm(ALG_SLOWRESUME, kAlgorithmOn);
        first.manager->setResumeDelay(10'000);
        // The delay must be exceeded: at exactly 10,000 ms the rise is refused, and one
        // millisecond later it is granted.
        clock.advance(10'000);
        EXPECT_FALSE(first.mayIncrease());
        clock.advance(1);
        EXPECT_TRUE(first.mayIncrease());
        EXPECT_FALSE(second.mayIncrease());
        clock.advance(10'001);
        // The first member rose last, so it is passed over once before it may rise again.
        EXPECT_FALSE(first.mayIncrease());
        EXPECT_TRUE(first.mayIncrease());
        EXPECT_TRUE(eventually([] { return threadsNamed("NetAutoAdaptor") == 1; }));
    }
    // Checked without waiting, so the thread must have ended by the time the last member is gone.
    EXPECT_EQ(threadsNamed("NetAutoAdaptor"), 0);
}

} // namespace
} // namespace Zarvo::NetAutoAdaptor
