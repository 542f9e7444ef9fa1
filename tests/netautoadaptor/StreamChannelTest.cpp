/*
 * Checks how a channel hands queued frames to its consumer and how the shared worker threads come,
 * rest and go. Frames enter through a policy, and the channel takes them from there and offers
 * them to a consumer, which records every offered length and steers the channel by its answer. The
 * worker pool, the slot and the channel count are shared by the whole process, so a test that
 * needs workers holds a Workers object for as long as it wants them. Timing is judged by recorded
 * offers and by how often a worker thread has slept.
 */
#include "netautoadaptor/StreamChannel.h"

#include "infra/Time.h"
#include "netautoadaptor/Doubles.h"
#include "netautoadaptor/HandlePolicy.h"

#include <algorithm>
#include <fstream>
#include <thread>

namespace Zarvo::NetAutoAdaptor {
namespace {

using Numbers = std::vector<int>;

/// A channel whose consumer gives the scripted answers, and after those takes all.
struct Stream {
    // The lambda keeps this, so a Stream must stay where it was built. It answers with
    // script[calls] first, and later with the full length, which takes the whole offer.
    explicit Stream(const ChannelInfo& info = {}, int channelId = 0, Numbers answers = {})
        : policy(INAAPolicy::create({.channelId = channelId}, nullptr)), script(std::move(answers))
    {
        channel->config(info, [this](const FramePtr&, int length, bool, const UserInfo&) {
            const int answer = calls < script.size() ? script[calls] : length;
            ++calls;
            offers.update([&](Numbers& all) { all.push_back(length); });
            return answer;
        });
    }

    // The consumer uses members of this object, so the channel has to be stopped before they are
    // destroyed.
    ~Stream() { channel->stop(); }

    int start() { return channel->start(channel); }
    void push(int length, int level = 1) { EXPECT_EQ(policy->pushFrame(testFrame(level, length)), 0); }

    // Gives everything recorded so far, which may be more than count. Comparing the whole list
    // therefore also catches a surplus offer that has already come.
    Numbers waitFor(size_t count) const
    {
        EXPECT_TRUE(offers.waitUntil([&](const Numbers& all) { return all.size() >= count; }));
        return offers.get();
    }

    // Declared before channel, whose initializer reads it.
    std::shared_ptr<INAAPolicy> policy;
    std::shared_ptr<CStreamChannel> channel = CStreamChannel::create(policy);
    const Numbers script;
    // A plain counter: it relies on the channel not running its consumer on two threads at once,
    // even when two threads push in sync mode.
    size_t calls = 0;
    Watched<Numbers> offers;
};

TEST(StreamChannel, OffersWhatIsLeftOfAFrameUntilItIsSentOrGivenUp)
{
    const Workers workers(1);
    // An answer below the offered length leaves the rest: 5600 - 600 = 5000. 0, -2 and 9999, which
    // is more than was offered, leave the frame as it was, while -1 gives it up and the 7 follows.
    // With HdlUniform the frame has four pieces of 1400, and a refused offer uses one up too. The
    // fourth carries all that is left, 5600 - 1000 - 1400 = 3200, and 200 remain once 3000 of it
    // are taken.
    const struct {
        int hdlPolicy;
        Numbers answers;
        Numbers offers;
    } cases[] = {
        {HdlNone, {600, 0, -2, 9999}, {5600, 5000, 5000, 5000, 5000, 7}},
        {HdlNone, {600, -1}, {5600, 5000, 7}},
        {HdlUniform, {}, {1400, 1400, 1400, 1400, 7}},
        {HdlUniform, {0, 1000, 1400, 3000}, {1400, 1400, 1400, 3200, 200, 7}},
        {HdlUniform, {1400, -1}, {1400, 1400, 7}},
    };
    for (const auto& each : cases) {
        Stream stream({.hdlPolicy = each.hdlPolicy}, 0, each.answers);
        stream.push(5600);
        stream.push(7);
        ASSERT_EQ(stream.start(), 0);
        EXPECT_EQ(stream.waitFor(each.offers.size()), each.offers);
    }
}

TEST(StreamChannel, KeepsToItsBandwidthInEachWindow)
{
    TestClock clock;
    const Workers workers(1);
    // The budget of a window is 131072 bytes here. The consumer takes 31072 of the first offer, so
    // the second is cut to the 100000 still allowed, although 268928 bytes of the frame are left.
    Stream stream({.hdlPolicy = HdlConstrain, .bandwidth = 2048}, 0, {31072});
    stream.push(300'000);
    stream.start();
    stream.waitFor(2);
    clock.advance(500);
    // Runs a round on this thread, so that one has surely happened after the clock moved. At 500
    // the window is still the old one and its budget is spent; one step later a new window opens
    // with the full 131072.
    stream.channel->sendRound();
    EXPECT_EQ(stream.offers.get(), (Numbers{131072, 100000}));
    clock.advance(1);
    EXPECT_EQ(stream.waitFor(3).back(), 131072);
}

TEST(StreamChannel, SpreadsKeyFramesByTheLengthOfTheirGroup)
{
    // No workers run here. The pacer is driven directly, so the test sets the shared slot itself.
    CAssistance::setSlot(10);
    CUniform pacer;
    // The comma operator runs onFrame first and then yields the piece count for that frame.
    const auto piecesOf = [&](int level) { return pacer.onFrame(level, 100'000), pacer.remainingPieces(); };
    EXPECT_EQ(piecesOf(1), 12);
    for (int i = 0; i < 49; ++i)
        EXPECT_EQ(piecesOf(2), 3);
    // Ends a group of 50 frames, one key frame and 49 others. Its own piece count is not checked.
    piecesOf(1);
    pacer.setParam(25, 1);
    EXPECT_EQ(piecesOf(1), 16);
    EXPECT_EQ(piecesOf(2), 3);
}

TEST(StreamChannel, ForgetsWhatWasQueuedDuringAPause)
{
    const Workers workers(1);
    Stream stream;
    stream.start();
    stream.channel->pause();
    // Had the frame of length 1 survived the pause, it would be offered ahead of the 2 and the
    // list would start with 1.
    stream.push(1);
    stream.channel->sendRound();
    stream.start();
    stream.push(2);
    EXPECT_EQ(stream.waitFor(1), Numbers{2});
}

TEST(StreamChannel, SendsOnThePushingThreadsInSyncMode)
{
    const Workers workers(1);
    Stream stream({.sendMode = SendModeSync});
    stream.start();
    const auto pushMany = [&] {
        for (int i = 0; i < 2000; ++i)
            stream.push(1);
    };
    std::thread other(pushMany);
    pushMany();
    other.join();
    // No wait is needed: the consumer runs inside pushFrame, so both loops of 2000 are fully
    // recorded once the other thread is joined.
    EXPECT_EQ(stream.offers.get().size(), 4000U);
    EXPECT_EQ(CAssistanceImp::instance().slot(), 50);
}

TEST(Assistance, RunsAWorkerOnlyWhileItHasChannels)
{
    const auto becomes = [](long count) { return eventually([&] { return threadsNamed("ChannelHandler") == count; }); };
    const Workers workers(3);
    // A second init must leave the pool at three workers. With one, all channels would share it
    // and the count of two below would not be reached.
    CAssistance::init(1);
    EXPECT_EQ(Stream({}, -1).start(), -1);
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(becomes(0));
        // Ids 0 and 3 fall to the same worker of three and id 4 to the next, hence two threads for
        // three channels. The streams stop at the end of the round, so the second round finds no
        // thread and has to start them anew.
        Stream streams[] = {Stream({}, 0), Stream({}, 3), Stream({}, 4)};
        for (Stream& stream : streams) {
            stream.start();
            stream.push(5);
            stream.waitFor(1);
        }
        EXPECT_TRUE(becomes(2));
        EXPECT_EQ(CAssistanceImp::instance().channelCount(), 3);
    }
}

/// How often the thread has given up the processor.
long waitsOf(int thread)
{
    // Linux counts here how often the thread blocked of its own accord, so each sleep of a worker
    // adds one.
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(status, line);) {
        // Matched at the start of the line, because the file also has a nonvoluntary counter whose
        // name contains this one.
        if (line.starts_with("voluntary_ctxt_switches:"))
            return std::stol(line.substr(line.find(':') + 1));
    }
    ADD_FAILURE() << "no thread " << thread;
    return 0;
}

TEST(Assistance, RestsAWorkerWhileItsChannelsHaveNothingToSend)
{
    const Workers workers(1);
    Stream stream({}, 0, {0});
    stream.push(5);
    stream.start();
    // The consumer's first "not now" keeps the worker ticking until it takes the frame.
    EXPECT_EQ(stream.waitFor(2), (Numbers{5, 5}));
    const auto threads = Infra::ThreadManagerInternal::instance().runningThreads();
    const auto worker = std::ranges::find(threads, "ChannelHandler", &Infra::ThreadManagerInternal::Entry::name);
    ASSERT_NE(worker, threads.end());

    const long before = waitsOf(worker->id);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A tick of 1 ms would have woken it about 200 times.
    EXPECT_LE(waitsOf(worker->id) - before, 5);
    // A push has to wake the resting worker. The 7 comes during a pause and is dropped, so the 8
    // must follow the 6 directly.
    stream.push(6);
    EXPECT_EQ(stream.waitFor(3), (Numbers{5, 5, 6}));
    stream.channel->pause();
    stream.push(7);
    stream.start();
    stream.push(8);
    EXPECT_EQ(stream.waitFor(4), (Numbers{5, 5, 6, 8}));
}

TEST(Assistance, WakesARestingWorkerOnceForAFrameAndSendsItOnTheWorkersSlot)
{
    constexpr int64_t kPeriodUs = 20'000;
    constexpr size_t kFrames = 8;
    const Workers workers(1, kPeriodUs / 1000);
    const auto policy = INAAPolicy::create({}, nullptr);
    const auto channel = CStreamChannel::create(policy);
    Watched<std::vector<uint64_t>> sentAt;
    channel->config({}, [&](const FramePtr&, int length, bool, const UserInfo&) {
        sentAt.update([](auto& all) { all.push_back(Infra::CTime::elapsedUs()); });
        return length;
    });
    ASSERT_EQ(channel->start(channel), 0);
    const auto sent = [&](size_t count) {
        EXPECT_TRUE(sentAt.waitUntil([&](const auto& all) { return all.size() >= count; }));
        return sentAt.get();
    };
    policy->pushFrame(testFrame(1));
    sent(1);
    const auto threads = Infra::ThreadManagerInternal::instance().runningThreads();
    const auto worker = std::ranges::find(threads, "ChannelHandler", &Infra::ThreadManagerInternal::Entry::name);
    ASSERT_NE(worker, threads.end());
    // More than two periods, so that the worker has come to rest before its sleeps are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const long before = waitsOf(worker->id);
    std::vector<int64_t> lateness;
    for (size_t frame = 1; frame <= kFrames; ++frame) {
        // 33 ms is no multiple of the 20 ms period, so the pushes fall at changing points between
        // two slots.
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
        const auto pushedAt = static_cast<int64_t>(Infra::CTime::elapsedUs());
        policy->pushFrame(testFrame(1));
        const auto at = static_cast<int64_t>(sent(frame + 1).back());
        // Taken at the first slot after the push, and not before it.
        EXPECT_GE(at, pushedAt);
        EXPECT_LT(at - pushedAt, 3 * kPeriodUs);
        // Distance to the nearest multiple of the period: 19'500 us past a slot is 500 us before
        // the next, so min(19'500, 500) gives 500.
        lateness.push_back(std::min(at % kPeriodUs, kPeriodUs - at % kPeriodUs));
    }
    // Woken for each frame at its slot and resting after it; a wake for the push and a sleep until the slot were two.
    EXPECT_LE(waitsOf(worker->id) - before, static_cast<long>(kFrames) + 2);
    // The median lets a few wakes come late on a busy machine without failing the test.
    std::ranges::nth_element(lateness, lateness.begin() + kFrames / 2);
    // A time that kept to no slot would be 5 ms off its nearest one in the median.
    EXPECT_LT(lateness[kFrames / 2], 2000);
    channel->stop();
}

TEST(Assistance, KeepsTickingForAChannelThatHearsNoPushes)
{
    const Workers workers(1);
    Stream first;
    first.start();
    // The policy has one push procedure, the first channel's, which goes when that channel stops.
    Watched<Numbers> offers;
    const auto second = CStreamChannel::create(first.policy);
    second->config({}, [&](const FramePtr&, int length, bool, const UserInfo&) {
        offers.update([&](Numbers& all) { all.push_back(length); });
        return length;
    });
    ASSERT_EQ(second->start(second), 0);
    first.channel->stop();
    // Time for the worker to go to rest, if it wrongly took this channel for one that is told of
    // pushes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    first.push(3);
    EXPECT_TRUE(offers.waitFor({3}));
    second->stop();
}

TEST(Assistance, LosesNoChannelWhileWorkersComeAndGoAndShutsDownUnderTraffic)
{
    // Declared outside the scope of the workers, so it is still started when they shut down. Its
    // id 1 puts it on the other of the two workers than the short-lived streams with id 0, whose
    // worker comes and goes.
    Stream survivor({}, 1);
    {
        const Workers workers(2);
        survivor.start();
        const auto churn = [&] {
            for (int i = 0; i < 50; ++i) {
                Stream stream;
                stream.start();
                stream.push(1);
                survivor.push(1);
                stream.waitFor(1);
                CAssistanceImp::instance().dump();
            }
        };
        // Declared after workers, so both threads are joined before the pool shuts down.
        const std::jthread one(churn);
        const std::jthread other(churn);
    }
    EXPECT_EQ(threadsNamed("ChannelHandler"), 0);
    // Only the test's own pointer may be left: the shutdown has to drop the reference that start
    // was given.
    EXPECT_EQ(survivor.channel.use_count(), 1);
    EXPECT_EQ(CAssistanceImp::instance().channelCount(), -1);
}

} // namespace
} // namespace Zarvo::NetAutoAdaptor
