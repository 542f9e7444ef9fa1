/*
 * Tests the order in which RTSP requests may go: CRtspState says which methods a state allows,
 * CClientStateMachine holds requests back until replies allow them, and CServerStateMachine hands
 * over queued requests one at a time. Each fixture is itself the dialogue that its machine calls
 * back, and records the calls for the test to compare. The server's callbacks can come from
 * another thread, so its record is guarded by a mutex and may have to be waited for.
 */
#include "netframework/NetThread.h"
#include "streamapp/rtsp/ClientStateMachine.h"
#include "streamapp/rtsp/ServerStateMachine.h"
#include "support/Wait.h"

#include <gmock/gmock.h>

#include <functional>
#include <future>

namespace Zarvo::StreamApp {
namespace {

using enum RtspMethod;
using testing::ElementsAre;

// A row gives the methods applied beforehand, then one character per method number, where a digit
// is the number of an RtspState. After DESCRIBE, 1112---511- says that method 3 leads to state 2
// and methods 4 to 6 are refused. After TEARDOWN nothing is allowed.
TEST(RtspState, AllowsOnlyTheMethodsOfEachState)
{
    // The state that each of the eleven methods leads to; '-' when it is refused.
    const std::pair<std::vector<RtspMethod>, const char*> cases[] = {
        {{}, "011----500-"},
        {{Describe}, "1112---511-"},
        {{Announce, RtspMethod::Setup}, "2--234-522-"},
        {{Describe, RtspMethod::Setup, Play}, "3--33-2533-"},
        {{Describe, RtspMethod::Setup, Record}, "4--4-42544-"},
        {{Teardown}, "-----------"},
    };
    for (const auto& [history, expected] : cases) {
        std::string outcomes;
        for (size_t method = 0; method < kRtspMethodNames.size(); ++method) {
            // tryTransit moves the state when it allows the method, so each method needs a fresh
            // state with the history replayed.
            CRtspState state;
            for (const RtspMethod earlier : history)
                state.apply(earlier);
            const bool allowed = state.tryTransit(static_cast<RtspMethod>(method));
            outcomes += allowed ? std::to_string(static_cast<int>(state.state())) : "-";
        }
        EXPECT_EQ(outcomes, expected);
    }
}

class ClientPacing : public testing::Test, public IRtspClientDialogue {
protected:
    void SendRequest(uint32_t cseq, RtspMethod /*method*/) override { sent.push_back(cseq); }

    void handleReply(uint32_t /*cseq*/, int /*status*/, RtspMethod method, std::string_view /*reply*/) override
    {
        // Resets from inside the callback, while onReply is still at work; reset returns the state
        // that it ends.
        if (method == Teardown)
            stateAtReset = machine.reset();
    }

    void dropRequest(uint32_t cseq, RtspMethod /*method*/) override { dropped.push_back(cseq); }

    /// Pushes the methods with the CSeqs 1, 2, 3...
    void push(std::initializer_list<RtspMethod> methods)
    {
        for (const RtspMethod method : methods)
            EXPECT_TRUE(machine.pushRequest(++lastCSeq, method));
    }

    /// The requests that a reply releases.
    std::vector<uint32_t> answer(uint32_t cseq, int status = 200)
    {
        sent.clear();
        EXPECT_TRUE(machine.onReply(cseq, status, ""));
        return sent;
    }

    CClientStateMachine machine{*this};
    std::vector<uint32_t> sent;
    std::vector<uint32_t> dropped;
    uint32_t lastCSeq = 0;
    RtspState stateAtReset = RtspState::Initial;
};

TEST_F(ClientPacing, HoldsEachRequestUntilTheRepliesAllowIt)
{
    push({Options, Describe, RtspMethod::Setup, RtspMethod::Setup, Play, Pause});
    EXPECT_THAT(sent, ElementsAre(1, 2));
    EXPECT_THAT(answer(1), ElementsAre());
    EXPECT_THAT(answer(2), ElementsAre(3));
    // This OPTIONS, CSeq 7, would be allowed by itself but must not overtake 4, 5 and 6, which
    // still wait.
    push({Options});
    EXPECT_THAT(sent, ElementsAre(3)) << "the second SETUP needs the session id of the first";
    EXPECT_THAT(answer(3), ElementsAre(4));
    EXPECT_THAT(answer(4), ElementsAre(5));
    EXPECT_THAT(answer(5, 404), ElementsAre(7)) << "the PAUSE cannot follow a PLAY that was refused";
    EXPECT_THAT(dropped, ElementsAre(6));
    EXPECT_EQ(machine.replyState(), RtspState::Ready);
}

TEST_F(ClientPacing, RefusesRequestsOutOfOrderAndRepliesToNothing)
{
    push({Describe, Options});
    EXPECT_FALSE(machine.pushRequest(3, Play));
    EXPECT_FALSE(machine.onReply(0, 200, ""));
    EXPECT_FALSE(machine.onReply(9, 200, ""));
    EXPECT_EQ(machine.replyState(), RtspState::Initial);

    // Answers 2 while 1 is open: the DESCRIBE counts as accepted, and its own late reply is then
    // refused.
    answer(2);
    EXPECT_EQ(machine.replyState(), RtspState::Described) << "a skipped reply counts as given";
    EXPECT_FALSE(machine.onReply(1, 200, ""));
}

TEST_F(ClientPacing, RepeatsAChallengedSetupAheadOfThoseThatWait)
{
    push({Describe, RtspMethod::Setup, RtspMethod::Setup, Play});
    answer(1);
    EXPECT_EQ(machine.sentMethod(2), RtspMethod::Setup);
    // 3 still waits and was never sent, so it cannot be repeated; 2 was, and goes out again as 5
    // before 3 and 4.
    EXPECT_FALSE(machine.repeatRequest(3, 5));
    EXPECT_TRUE(machine.repeatRequest(2, 5));
    EXPECT_THAT(sent, ElementsAre(2, 5));
    EXPECT_THAT(answer(5), ElementsAre(3));
    EXPECT_THAT(answer(3), ElementsAre(4));
}

TEST_F(ClientPacing, StartsAnewWhenResetFromAReply)
{
    push({Describe, RtspMethod::Setup, Teardown});
    answer(1);
    answer(2);
    answer(3);
    EXPECT_EQ(stateAtReset, RtspState::Finished);
    // The Finished state would refuse these, so onReply must not undo the reset once the callback
    // returns.
    push({Describe, RtspMethod::Setup});
    EXPECT_THAT(answer(4), ElementsAre(5));
}

TEST_F(ClientPacing, ARefusedRequestLeavesTheStateWhereTheAnswersHadLed)
{
    push({Describe, RtspMethod::Setup, Play});
    answer(1);
    answer(2);
    answer(3);
    push({Pause});
    EXPECT_THAT(answer(4, 455), ElementsAre());
    // The PAUSE was pushed and refused, so requestState must be back at Playing, which the next
    // PAUSE needs.
    EXPECT_EQ(machine.requestState(), RtspState::Playing);
    push({Pause, Play});
    EXPECT_THAT(sent, ElementsAre(5, 6)) << "PLAY is allowed while the PAUSE is unanswered";

    // Paused, a PLAY that is refused leaves the PAUSE behind it nothing to do: the session is at rest already.
    answer(5);
    answer(6, 500);
    push({Play, Pause});
    EXPECT_THAT(sent, ElementsAre(7));
    EXPECT_THAT(answer(7, 500), ElementsAre());
    EXPECT_THAT(dropped, ElementsAre(8));
    EXPECT_EQ(machine.requestState(), RtspState::Ready);
    push({Play});
    EXPECT_THAT(sent, ElementsAre(9));
}

class ServerPacing : public testing::Test, public IRtspServerDialogue {
protected:
    ServerPacing() { NetFramework::StartThreadPool(1); }

    void TearDown() override
    {
        // stop comes first: once it returns, no handler on another thread can still touch the
        // fixture. The machine is let go through Close, not by delete.
        machine->stop();
        machine->Close();
    }

    int handleRequest(uint32_t cseq, int status, RtspMethod method, std::string_view text) override
    {
        note(std::string(text) + ':' + std::to_string(status));
        if (onRequest)
            onRequest(cseq, method);
        // pushRequest passes this 7 on when it runs the handler at once, and gives 0 for a request
        // that is queued.
        return 7;
    }

    void sendResponse(uint32_t /*cseq*/, RtspMethod /*method*/, int status) override { note(std::to_string(status)); }

    void note(const std::string& event)
    {
        const std::lock_guard lock(mutex);
        noted += event + ' ';
    }

    std::string events()
    {
        const std::lock_guard lock(mutex);
        return noted;
    }

    CServerStateMachine* machine = new CServerStateMachine(*this);
    std::function<void(uint32_t, RtspMethod)> onRequest;
    std::mutex mutex;
    std::string noted;
};

TEST_F(ServerPacing, HandlesTheNextRequestOnlyAfterTheAnswerToTheLast)
{
    // Answers from within the handler, all but the DESCRIBE, which the test finishes itself to
    // keep the others queued behind it.
    onRequest = [this](uint32_t cseq, RtspMethod method) {
        if (method != Describe)
            machine->finishRequest(cseq, method, method == RtspMethod::Setup ? 401 : 200, true);
    };
    EXPECT_EQ(machine->pushRequest(Describe, 1, "a"), 7);
    EXPECT_EQ(machine->pushRequest(RtspMethod::Setup, 2, "b"), 0);
    machine->pushRequest(Options, 3, "c");
    // 2 is not at the front yet, so this answer is ignored: nothing is sent and 1 stays in front.
    machine->finishRequest(2, RtspMethod::Setup, 200, true);
    EXPECT_EQ(events(), "a:200 ");
    EXPECT_EQ(machine->front().value().cseq, 1U);

    machine->finishRequest(1, Describe, 404, false);
    EXPECT_TRUE(Zarvo::Test::eventually([this] { return events() == "a:200 404 b:200 401 c:200 200 "; })) << events();
}

TEST_F(ServerPacing, ARequestOutOfTurnLeavesTheStateAndARefusedRecordUndoesItsStep)
{
    // Out of turn, the request still reaches the handler, with 455 instead of 200, and is finished
    // like the others.
    machine->pushRequest(Play, 1, "a");
    EXPECT_EQ(machine->state(), RtspState::Initial);
    machine->finishRequest(1, Play, 455, false);
    machine->pushRequest(Describe, 2, "b");
    machine->finishRequest(2, Describe, 200, true);
    machine->pushRequest(RtspMethod::Setup, 3, "c");
    machine->finishRequest(3, RtspMethod::Setup, 200, true);
    machine->pushRequest(RtspMethod::Record, 4, "d");
    machine->finishRequest(4, RtspMethod::Record, 501, false);
    // RECORD had taken its step when it was handled; the 501 takes it back, or the PLAY below
    // would be refused.
    EXPECT_EQ(machine->state(), RtspState::Ready);
    machine->pushRequest(Play, 5, "e");
    EXPECT_EQ(events(), "a:455 455 b:200 200 c:200 200 d:200 501 e:200 ");
    EXPECT_EQ(machine->state(), RtspState::Playing);
}

TEST_F(ServerPacing, AClosingErrorHoldsBackWhatIsQueued)
{
    machine->pushRequest(Describe, 1, "a");
    machine->pushRequest(Options, 2, "b");
    // The last argument makes this error a closing one. In the first server test a 404 with false
    // lets the queue run on, and so does a 401 with true.
    machine->finishRequest(1, Describe, 404, true);
    EXPECT_EQ(machine->state(), RtspState::Finished);
    EXPECT_EQ(machine->front().value().cseq, 1U);
    EXPECT_EQ(events(), "a:200 404 ");
}

TEST_F(ServerPacing, StopWaitsForAHandlerOnAnotherThreadAndNoneFollows)
{
    std::promise<void> entered;
    onRequest = [&](uint32_t, RtspMethod) {
        entered.set_value();
        // front is empty once the other thread's stop has begun, so the two stops overlap. The one
        // called here must not wait for its own handler.
        EXPECT_TRUE(Zarvo::Test::eventually([this] { return !machine->front(); }));
        machine->stop();
        note("returned");
    };
    const std::jthread reader([this] { machine->pushRequest(Options, 1, "a"); });
    entered.get_future().wait();
    machine->pushRequest(Options, 2, "b");
    machine->stop();
    machine->pushRequest(Options, 3, "c");
    // The word returned is already there, so the outer stop waited for the handler; b and c never
    // reached it.
    EXPECT_EQ(events(), "a:200 returned ");
}

} // namespace
} // namespace Zarvo::StreamApp
