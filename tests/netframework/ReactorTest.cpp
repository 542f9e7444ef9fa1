/*
 * Exercises the reactor: a pool of threads that watches sockets, timers and messages and calls the
 * matching slot of a handler. Most tests give a Probe a function for its slots, cause events over
 * loopback connections, and compare the noted slot names once enough calls were made. The pool is
 * started once per process and shared, so a test shows that something does not happen by letting
 * the reactor serve another timer for a while. Sockets are declared before the probes that watch
 * them, because a probe closes in its destructor and must do so first.
 */
#include "Fixtures.h"

#include "infra/Thread.h"
#include "infra/Time.h"
#include "netframework/IdAllocator.h"
#include "platform/Host.h"
#include "platform/Thread.h"

#include <gmock/gmock.h>
#include <sys/resource.h>

#include <algorithm>
#include <deque>
#include <map>
#include <numeric>

namespace Zarvo::NetFramework {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// 2000 seconds, just below the limit of int: a timeout that does not run out during a test.
constexpr int kLongUs = 2'000'000'000;

std::vector<int> threadsNamed(std::string_view name)
{
    std::vector<int> ids;
    for (const auto& thread : Infra::ThreadManagerInternal::instance().runningThreads()) {
        if (thread.name == name)
            ids.push_back(thread.id);
    }
    return ids;
}

TEST(Reactor, SizesItsPoolByTheProcessors)
{
    // From 4 processors on the pool has two threads for each, up to 32. Fewer processors do not
    // follow that: 3 give 10 threads, more than 4 do.
    const std::map<unsigned, unsigned> threadsByProcessors = {{1, 8},  {2, 8},  {3, 10},  {4, 8},
                                                              {6, 12}, {8, 16}, {16, 32}, {64, 32}};
    for (const auto& [processors, threads] : threadsByProcessors)
        EXPECT_EQ(CNetThread::ThreadCount(4, processors), threads) << processors;
}

// Runs in a child process and reports through its exit code. _Exit ends it without destructors, as
// the pool threads are still running.
[[noreturn]] void startAfterFailures()
{
    // Each failing start is tried twice, since the second must report the failure again and not
    // pass for a start already made.
    bool sound = StartThreadPool(0) == -1 && StartThreadPool(0) == -1;
#ifndef __SANITIZE_ADDRESS__ // its type checks need descriptors of their own
    rlimit usual = {};
    ::getrlimit(RLIMIT_NOFILE, &usual);
    // With a soft limit of 0 no new descriptor can be opened. The hard limit stays, so that the
    // usual one can be put back.
    const rlimit none = {0, usual.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &none);
    sound = sound && StartThreadPool(4) == -1 && StartThreadPool(4) == -1;
    ::setrlimit(RLIMIT_NOFILE, &usual);
#endif
    sound = sound && StartThreadPool(4) == 0 && StartThreadPool(100) == 0;
    letReactorRun();
    // Computed from 4, not from 100: the second good start succeeds but must not change the pool.
    const size_t expected = CNetThread::ThreadCount(4, Platform::processorCount());
    std::_Exit(sound && eventually([&] { return threadsNamed("NetFramework").size() == expected; }) ? 0 : 1);
}

TEST(Reactor, AFailedStartIsReportedEveryTimeAndAGoodOneHappensOnce)
{
    // In this style the child runs the test program anew, so it begins without the pool that
    // earlier tests have started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startAfterFailures(), testing::ExitedWithCode(0), "");
}

TEST(Reactor, EchoesUntilThePeerCloses)
{
    CSockAcceptor listener;
    ASSERT_EQ(listener.Open(loopback()), 0);
    CSockStream accepted;
    Watched<bool> peerClosed;
    Probe server;
    // Serves both sockets: the descriptor tells a new connection on the listener from data on the
    // accepted one.
    server.onEvent = [&](const std::string&, int fd) {
        if (fd == listener.GetHandle())
            return listener.Accept(accepted) == 0 ? server.AddSock(accepted, kReadEvent) : 0;
        // Small reads leave data behind, which must be reported again.
        if (const std::string text = receive(accepted, 3); text != "<failed>")
            accepted.Send(text);
        else
            peerClosed.set(errno == ECONNRESET && server.RemoveSock(accepted) == 0);
        return 0;
    };
    ASSERT_EQ(server.AddSock(listener, kReadEvent), 0);

    CSockStream client;
    ASSERT_EQ(client.Connect(addressOf(listener)), 0);
    ASSERT_TRUE(becomes(client, POLLOUT));
    EXPECT_EQ(client.GetConnectStatus(), CSockStream::kConnected);
    // 43 characters need at least 15 reads of 3, so the echo is complete only if unread bytes are
    // reported again and again.
    const std::string text = "the quick brown fox jumps over the lazy dog";
    client.Send(text);
    std::string echo;
    while (echo.size() < text.size() && becomes(client, POLLIN))
        echo += receive(client);
    EXPECT_EQ(echo, text);
    // The server sees this as a failed Recv with ECONNRESET, and takes the socket out in that
    // slot.
    client.Close();
    EXPECT_TRUE(peerClosed.waitFor(true));
}

TEST(Reactor, ReportsARefusedConnectAsAnExceptionOrElseAsWritable)
{
    // Bound but not listening, so that no other test can take the port.
    const CSock deaf(Platform::openSocket(AF_INET, SOCK_STREAM), SockType::Plain);
    ASSERT_EQ(::bind(deaf.GetHandle(), &loopback().GetAddr()->any, loopback().GetAddrLen()), 0);

    // A failed connect reaches the exception slot if the mask asks for it, and the output slot
    // otherwise, but not both.
    const std::map<int, std::string> slotByMask = {{kWriteEvent, "output"},
                                                   {kWriteEvent | kExceptionEvent, "exception"}};
    for (const auto& [mask, slot] : slotByMask) {
        CSockStream client;
        Probe probe;
        // Removed at the first call, since a failed socket would go on being reported.
        probe.onEvent = [&](const std::string&, int) { return probe.RemoveSock(client); };
        ASSERT_EQ(client.Connect(addressOf(deaf)), 0);
        probe.AddSock(client, mask, kLongUs);
        ASSERT_TRUE(probe.waitForCalls(1));
        EXPECT_THAT(probe.calls.get(), ElementsAre(slot));
        EXPECT_EQ(client.GetConnectStatus(), CSockStream::kConnectFailed);
        EXPECT_EQ(client.GetConnectStatus(), CSockStream::kConnectFailed) << "the failure is remembered";
    }
}

TEST(Reactor, PicksTheTimeoutSlotByTheMask)
{
    // One timeout makes one call, even when the mask names several events: reading goes before
    // writing, and writing before exceptions.
    const std::map<int, std::string> slotByMask = {{kReadEvent | kWriteEvent, "input timeout"},
                                                   {kWriteEvent | kExceptionEvent, "output timeout"},
                                                   {kExceptionEvent, "exception timeout"}};
    for (const auto& [mask, slot] : slotByMask) {
        CSockAcceptor silent; // never readable or writable
        silent.Open(loopback());
        Probe probe;
        // -1 clears the timeout, so that it does not come a second time.
        probe.onEvent = [](const std::string&, int) { return -1; };
        probe.AddSock(silent, mask, 5000);
        ASSERT_TRUE(probe.waitForCalls(1));
        EXPECT_THAT(probe.calls.get(), ElementsAre(slot));
    }
}

TEST(Reactor, ASlotsResultKeepsReplacesOrClearsTheTimeout)
{
    Connection link;
    // The first timeout returns 0 and keeps 20'000 us, the second replaces that with 80'000, and
    // the third clears it. The bounds checked below leave 2 ms of tolerance.
    const std::vector<int> results = {0, 80'000, -1};
    std::vector<uint64_t> times;
    Probe probe;
    probe.onEvent = [&](const std::string& slot, int) {
        if (slot == "input")
            return receive(link.server) == "x" ? 0 : -1;
        times.push_back(Infra::CTime::elapsedUs());
        return results.at(times.size() - 1);
    };
    probe.AddSock(link.server, kReadEvent, kLongUs);
    // Adding the socket again replaces the timeout. With the first one still in force nothing
    // would happen for 2000 seconds.
    probe.AddSock(link.server, kReadEvent, 20'000);
    ASSERT_TRUE(probe.waitForCalls(3));
    EXPECT_GE(times[1] - times[0], 18'000U);
    EXPECT_GE(times[2] - times[1], 78'000U);

    link.client.Send("x");
    ASSERT_TRUE(probe.waitForCalls(4)) << "the socket stays registered";
    // Two runs last about 100 ms, longer than either timeout, so a timeout that the input event
    // had brought back would show.
    letReactorRun();
    letReactorRun();
    EXPECT_THAT(probe.calls.get(), ElementsAre("input timeout", "input timeout", "input timeout", "input"));
}

TEST(Reactor, MasksAddUpAndCanBeWithdrawn)
{
    Connection link;
    Probe probe;
    probe.onEvent = [&](const std::string& slot, int) {
        // Nothing is read, so the socket is both readable and writable next time.
        if (slot == "input")
            return probe.AddSock(link.server, kWriteEvent);
        probe.AddSock(link.server, kWriteEvent, 10'000); // a timeout that must go with the masks
        // Takes away the events but not the registration, which is why RemoveSock succeeds once
        // below.
        return probe.RemoveSockEvent(link.server, kReadEvent | kWriteEvent);
    };
    link.client.Send("x");
    probe.AddSock(link.server, kReadEvent);
    ASSERT_TRUE(probe.waitForCalls(3));
    letReactorRun();
    EXPECT_THAT(probe.calls.get(), ElementsAre("input", "input", "output"));

    // A handler can remove only its own sockets, so this fails and leaves the registration of the
    // other one alone.
    EXPECT_EQ(Probe().RemoveSock(link.server), -1);
    EXPECT_EQ(probe.RemoveSock(link.server), 0);
    EXPECT_EQ(probe.RemoveSock(link.server), -1);
}

TEST(Reactor, ASocketThatRestsAfterAnEventIsWatchedAgainOnlyWhenRegisteredAgain)
{
    Connection link;
    Probe probe;
    link.client.Send("unread");
    ASSERT_EQ(probe.AddSock(link.server, kReadEvent | kRestAfterEvent), 0);
    ASSERT_TRUE(probe.waitForCalls(1));
    letReactorRun();
    EXPECT_EQ(probe.calls.get().size(), 1U) << "still readable, but resting";

    // Registered again from inside its slot, which holds: twice.
    std::atomic<int> again = 2;
    // The function can be replaced here because the resting socket calls no slot.
    probe.onEvent = [&](const std::string&, int) {
        // The calls find 2, 1 and 0: two of them register the socket again and the third lets it
        // rest. With the very first call that makes four.
        return again-- > 0 ? probe.AddSock(link.server, kReadEvent | kRestAfterEvent) : 0;
    };
    ASSERT_EQ(probe.AddSock(link.server, kReadEvent | kRestAfterEvent), 0);
    ASSERT_TRUE(probe.waitForCalls(4));
    letReactorRun();
    EXPECT_EQ(probe.calls.get().size(), 4U);

    Probe other;
    EXPECT_EQ(other.AddSock(link.server, kReadEvent | kRestAfterEvent), -1) << "another handler's socket";
}

TEST(Reactor, ATimerRunsUntilItsResultOrItsOwnerEndsIt)
{
    Probe probe;
    Probe stranger;
    int ticks = 0;
    // Returns 0 for ticks 1 and 2, which keeps the timer, and -1 for tick 3, which ends it.
    probe.onEvent = [&](const std::string&, int) { return ++ticks < 3 ? 0 : -1; };
    // The timer belongs to the probe, so this must have no effect, and all three ticks still come.
    stranger.DestroyTimer(probe.CreateTimer(5000));
    ASSERT_TRUE(probe.waitForCalls(3));

    stranger.onEvent = [&](const std::string&, int timerId) {
        // Destroyed from inside its own slot. The positive result that follows must not bring the
        // timer back.
        stranger.DestroyTimer(timerId);
        return 1000;
    };
    stranger.CreateTimer(1000);
    ASSERT_TRUE(stranger.waitForCalls(1));
    letReactorRun();
    EXPECT_EQ(probe.calls.get().size(), 3U);
    EXPECT_EQ(stranger.calls.get().size(), 1U);
}

TEST(Reactor, WatchesThousandsOfSockets)
{
    constexpr size_t kConnections = 2100;
    rlimit limit = {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // The test needs 4200 descriptors and some to spare, so the soft limit is raised as far as the
    // process may.
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_GT(limit.rlim_max, 2 * kConnections + 100);

    std::deque<Connection> links(kConnections);
    Probe probe;
    probe.onEvent = [](const std::string&, int fd) {
        char byte = 0;
        // Each socket is sent a single byte and is quiet once that is read, so 4200 calls mean
        // that every one was served.
        EXPECT_EQ(::recv(fd, &byte, 1, 0), 1);
        return 0;
    };
    for (Connection& link : links) {
        ASSERT_EQ(probe.AddSock(link.client, kReadEvent) + probe.AddSock(link.server, kReadEvent), 0);
    }
    for (Connection& link : links) {
        link.client.Send("x");
        link.server.Send("x");
    }
    EXPECT_TRUE(probe.waitForCalls(2 * kConnections));
}

TEST(Reactor, ASocketClosedWhileRegisteredHarmsNeitherTimersNorItsSuccessor)
{
    Connection first;
    Connection second;
    CSockStream reused;
    Probe careless;
    const int number = first.server.GetHandle();
    careless.AddSock(first.server, kReadEvent, kLongUs);
    // Detach gives up the number without closing it. dup2 then closes the old socket and puts the
    // second one under the same number in one step, so the reactor still has a registration for a
    // socket that is gone.
    ASSERT_EQ(reused.Attach(::dup2(second.server.GetHandle(), first.server.Detach())), 0);
    ASSERT_EQ(reused.GetHandle(), number);
    letReactorRun();

    Probe successor;
    successor.onEvent = [&](const std::string&, int) { return receive(reused) == "x" ? 0 : -1; };
    // Must succeed although the careless handler has not removed its registration for this number.
    ASSERT_EQ(successor.AddSock(reused, kReadEvent), 0);
    // Closing clears what this handler had registered, which must not take the successor's
    // registration with it.
    careless.Close();
    second.client.Send("x");
    EXPECT_TRUE(successor.waitForCalls(1));
    EXPECT_THAT(careless.calls.get(), IsEmpty());
}

TEST(Reactor, ASlotsResultDoesNotReachALaterRegistrationOfTheSameDescriptor)
{
    Connection link;
    Probe probe;
    probe.onEvent = [&](const std::string& slot, int) {
        if (slot == "output") {
            // The descriptor is registered anew while its old slot still runs. The -1 returned
            // below belongs to the old registration. Applied to the new one, it would clear the 30
            // ms timeout and the second call would not come.
            probe.RemoveSock(link.server);
            probe.AddSock(link.server, kReadEvent, 30'000);
        }
        return -1;
    };
    probe.AddSock(link.server, kWriteEvent);
    ASSERT_TRUE(probe.waitForCalls(2));
    // The name is noted after the slot's work, when the new registration is already live on
    // another thread, so the order is left open.
    EXPECT_THAT(probe.calls.get(), testing::UnorderedElementsAre("output", "input timeout"));
}

TEST(Reactor, DeliversAHandlersMessagesOneAtATimeInOrder)
{
    constexpr int kMessages = 5000;
    // Slots of one handler must not overlap for messages, so a plain vector has to be enough. A
    // lock would hide a breach of that.
    std::vector<int> received; // unguarded on purpose
    Watched<bool> done;
    Probe sender;
    Probe target;
    target.onMessage = [&](int fromId, int message, int attach) {
        EXPECT_EQ(fromId, sender.GetID());
        EXPECT_EQ(attach, -message);
        received.push_back(message);
        // Set after the last message is stored, so the test reads the vector only when the slot
        // has finished writing it.
        if (received.size() == kMessages)
            done.set(true);
    };
    std::vector<int> sent(kMessages);
    std::iota(sent.begin(), sent.end(), 0);
    for (const int message : sent)
        EXPECT_GT(sender.Notify(target.GetID(), message, -message), 0);
    ASSERT_TRUE(done.waitFor(true));
    EXPECT_EQ(received, sent);
}

TEST(Reactor, FileMessagesRunOnFileThreads)
{
    Watched<int> threadId;
    Probe probe;
    probe.onMessage = [&](int, int, int) { threadId.set(Platform::currentThreadId()); };
    probe.NotifyByFileThread(probe.GetID(), 1);
    // No thread has the id 0, so 0 means that the message has not run yet.
    ASSERT_TRUE(threadId.waitUntil([](int id) { return id != 0; }));
    EXPECT_THAT(threadsNamed("NetFramework::FileThread"), testing::Contains(threadId.get()));
}

TEST(Reactor, KeepsServingWhileAllThreadsButOneAreHeld)
{
    // With a pool of 8 this is 7, which leaves a single thread to serve the timer in
    // letReactorRun.
    const int held = static_cast<int>(CNetThread::ThreadCount(4, Platform::processorCount())) - 1;
    Watched<int> inside;
    Watched<bool> released;
    // Declared after the two watched values that their slots use, so the blockers close while
    // those still exist.
    std::deque<Probe> blockers(held);
    for (Probe& blocker : blockers) {
        blocker.onMessage = [&](int, int, int) {
            inside.update([](int& count) { ++count; });
            EXPECT_TRUE(released.waitFor(true));
        };
        blocker.Notify(blocker.GetID(), 0);
    }
    EXPECT_TRUE(inside.waitFor(held));
    letReactorRun();
    // Must come before the blockers are destroyed, as each of them waits there for its slot to
    // return.
    released.set(true);
}

TEST(Reactor, CloseWaitsForTheRunningSlotAndDropsEverythingElse)
{
    Connection link;
    Watched<int> delivered;
    Watched<bool> released;
    Probe probe;
    probe.onMessage = [&](int, int, int) {
        delivered.update([](int& count) { ++count; });
        EXPECT_TRUE(released.waitFor(true));
    };
    probe.AddSock(link.server, kReadEvent);
    probe.Notify(probe.GetID(), 1);
    // Queued behind the message that is being held, and dropped by Close.
    probe.Notify(probe.GetID(), 2);
    ASSERT_TRUE(delivered.waitFor(1));

    probe.Close();
    // A second Close must be harmless. The destructor makes yet another one.
    probe.Close();
    EXPECT_EQ(probe.AddSock(link.client, kWriteEvent), -1);
    EXPECT_EQ(probe.CreateTimer(1000), -1);
    probe.Notify(probe.GetID(), 3);
    link.client.Send("x");
    // Time for the refused or dropped work to turn up by mistake. Meanwhile handle_close must
    // wait, since the first message is still in its slot.
    letReactorRun();
    EXPECT_TRUE(probe.InProcess());
    EXPECT_EQ(probe.closes.get(), 0);

    released.set(true);
    EXPECT_TRUE(probe.closes.waitFor(1));
    letReactorRun();
    EXPECT_EQ(delivered.get(), 1);
    EXPECT_THAT(probe.calls.get(), IsEmpty());
}

/// Busy in every kind of slot, and registering all the while, until it is closed and deletes itself.
class Restless final : public CNetHandler {
public:
    Restless(const CSock& writable, Watched<int>& ended) : m_writable(writable), m_ended(ended) {}

    // Counts itself in and out, so handle_close can tell whether a slot is still running. The
    // timeout and the timer are as short as they can be, to keep calls of every kind coming.
    int work()
    {
        ++m_inside;
        RemoveSock(m_writable);
        AddSock(m_writable, kWriteEvent, 1);
        // The exchange stores the new timer and gives the old one to be destroyed, so no id is
        // lost if two slots do this at once. The first time it passes -1.
        DestroyTimer(m_timer.exchange(CreateTimer(1)));
        rounds.update([](int& count) { ++count; });
        --m_inside;
        return 0;
    }

    Watched<int> rounds;

private:
    int handle_output(int /*fd*/) override { return work(); }
    int handle_output_timeout(int /*fd*/) override { return work(); }
    int64_t handle_timeout(int /*timerId*/) override { return work(); }
    // Sends itself the next message each time, so this chain lasts until Close.
    int handle_message(int /*fromId*/, int /*message*/, int /*attach*/) override { return work() + Notify(GetID(), 0); }

    int handle_close(CNetHandler* /*self*/) override
    {
        EXPECT_EQ(m_inside, 0);
        // Copied out first, because the member is gone after the delete. The count goes up last,
        // so whoever waits for it knows that the handler no longer exists.
        Watched<int>& ended = m_ended;
        delete this;
        ended.update([](int& count) { ++count; });
        return 0;
    }

    const CSock& m_writable;
    Watched<int>& m_ended;
    std::atomic<int> m_inside = 0;
    std::atomic<int> m_timer = -1;
};

TEST(Reactor, CloseRacingWithDispatchEndsEachHandlerOnce)
{
    constexpr int kRounds = 100;
    ASSERT_EQ(StartThreadPool(4, true), 0);
    const auto race = [] {
        const Connection link;
        Watched<int> ended;
        for (int round = 0; round < kRounds; ++round) {
            auto* handler = new Restless(link.client, ended);
            handler->Notify(handler->GetID(), 0);
            // Waits for 0 to 19 slot calls, so that Close strikes at different stages, even before
            // the first one. The handler must not be touched after Close, which lets it delete
            // itself at any time.
            EXPECT_TRUE(handler->rounds.waitUntil([&](int count) { return count >= round % 20; }));
            handler->Close();
            ASSERT_TRUE(ended.waitFor(round + 1));
        }
    };
    // Three races at once, each with its own connection and count. They are joined at the end of
    // the test.
    const std::jthread racers[] = {std::jthread(race), std::jthread(race), std::jthread(race)};
}

TEST(IdAllocator, ReusesAnIdOnlyAfterALongRestAndInANewGeneration)
{
    IdAllocator ids;
    // Freeing -1, which is no id, must not disturb the allocator.
    ids.free_id(-1);
    const int first = ids.alloc_id();
    // -25856 is -101 * 256, so the low eight bits are 0. Fresh ids go down in steps of 256 and
    // leave those bits for the generation.
    EXPECT_EQ(first, -25856);
    ids.free_id(first);
    for (int count = 1; count <= 1024; ++count) {
        const int fresh = ids.alloc_id();
        ASSERT_EQ(fresh, first - 256 * count);
        // Each id is freed at once but must not come back while fewer than 1024 others have been
        // freed after it. Then the first returns as -25855, with only its generation changed, so
        // that a stale copy of it does not match.
        ids.free_id(fresh);
    }
    EXPECT_EQ(ids.alloc_id(), first + 1);
}

} // namespace
} // namespace Zarvo::NetFramework
