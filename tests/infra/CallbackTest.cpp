#include "infra/CallbackList.h"
#include "infra/Semaphore.h"

#include <gtest/gtest.h>

#include <future>

namespace Zarvo::Infra {
namespace {

using namespace std::chrono_literals;
using Proc = TFunction1<void, int>;

struct Listener {
    virtual ~Listener() = default;
    virtual void add(int value) { sum += value; }
    void subtract(int value) { sum -= value; }
    int plus(int value) const { return sum + value; }

    int sum = 0;
};

struct OtherBase {
    virtual ~OtherBase() = default;
};

struct Doubler : OtherBase, Listener {
    void add(int value) override { sum += 2 * value; }
};

int negated(int value)
{
    return -value;
}

TEST(Function, CallsFreeFunctionsMembersAndLambdas)
{
    Doubler doubler;
    Proc(&Listener::add, &doubler)(5);
    EXPECT_EQ((TFunction1<int, int>(&Listener::plus, &std::as_const(doubler))(1)), 11);
    EXPECT_EQ((TFunction1<int, int>(negated)(3)), -3);

    const TFunction2<void, std::unique_ptr<int>, int&> unwrap = [](std::unique_ptr<int> in, int& out) { out = *in; };
    int value = 0;
    unwrap(std::make_unique<int>(7), value);
    EXPECT_EQ(value, 7);
}

TEST(Function, EqualsOnlyTheSameFunctionOnTheSameObject)
{
    Listener a;
    Listener b;
    const auto lambda = [](int) {};
    const Proc distinct[] = {
        {}, {&Listener::add, &a}, {&Listener::add, &b}, {&Listener::subtract, &a}, negated, lambda, lambda};
    for (const Proc& left : distinct) {
        for (const Proc& right : distinct)
            EXPECT_EQ(Proc(left) == right, &left == &right);
    }
    EXPECT_TRUE(Proc(&Listener::add, &a) == distinct[1]);
    EXPECT_TRUE(Proc(negated) == distinct[4]);
}

TEST(Function, AnEmptyOneComplainsAndYieldsZero)
{
    const TFunction0<int> empty(static_cast<int (*)()>(nullptr));
    testing::internal::CaptureStderr();
    EXPECT_EQ(empty(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "FUNCTION_FUNCTION::operator() invalid function type : 0, typeid : (null)\n");
}

TEST(CallbackList, AnswersTheCountOrWhyItRefused)
{
    Listener a;
    CallbackList<Proc> list(2);
    EXPECT_EQ(list.attach({}), -4);
    EXPECT_EQ(list.attach({&Listener::add, &a}), 1);
    EXPECT_EQ(list.attach({&Listener::add, &a}), -2);
    EXPECT_EQ(list.attach({&Listener::subtract, &a}), 2);
    EXPECT_EQ(list.attach(negated), -3);
    EXPECT_EQ(list.detach({}), -4);
    EXPECT_EQ(list.detach(negated), -1);
    EXPECT_EQ(list.detach({&Listener::add, &a}), 1);
    EXPECT_FALSE(list.isAttached({&Listener::add, &a}));
    EXPECT_FALSE(list.isAttached({}));
    list.notify(4);
    EXPECT_EQ(a.sum, -4);
}

TEST(CallbackList, TheWildcardDetachesEveryCallType)
{
    Listener a;
    CallbackList<Proc> list(4);
    const Proc any(&Listener::add, &a, FunctionKind::AnyCallType);
    EXPECT_EQ(list.attach(any), -5);
    list.attach({&Listener::add, &a});
    list.attach({&Listener::add, &a, FunctionKind{16}});
    list.attach({&Listener::add, &a, FunctionKind{17}});
    list.notify(1);
    EXPECT_EQ(a.sum, 3);
    EXPECT_EQ(currentCallType(), FunctionKind{17});
    EXPECT_EQ(list.detach(any), 1);
}

TEST(CallbackList, DeliversInTheOrderOfThePositions)
{
    std::string order;
    const auto letter = [&](char name) { return Proc([&order, name](int) { order += name; }); };
    CallbackList<Proc> list(5);
    list.attach(letter('a'), AttachPosition::Back);
    list.attach(letter('b'), AttachPosition::Back);
    list.attach(letter('c'));
    list.attach(letter('d'), AttachPosition::Front);
    list.attach(letter('e'));
    list.notify(0);
    EXPECT_EQ(order, "dceab");
}

TEST(CallbackList, ACallbackMayChangeTheListWithoutDisturbingTheDelivery)
{
    std::string order;
    CallbackList<Proc> list(4);
    Proc first = [&](int) {
        order += 'a';
        list.detach(std::exchange(first, {}));
        list.attach([&](int) { order += 'c'; }, AttachPosition::Front);
    };
    list.attach(first);
    list.attach([&](int) { order += 'b'; });
    list.notify(0);
    list.notify(0);
    EXPECT_EQ(order, "abcb");
}

TEST(CallbackList, DetachWaitsForEveryDeliveringThread)
{
    CSemaphore entered;
    CSemaphore leave;
    const Proc proc = [&](int block) {
        if (block) {
            entered.post();
            leave.pend();
        }
    };
    CallbackList<Proc> list(1);
    list.attach(proc);
    const std::jthread slow([&] { list.notify(1); });
    entered.pend();

    // A delivery that has ended, on the detaching thread itself, must not hide the one still going on.
    auto detached = std::async(std::launch::async, [&] {
        list.notify(0);
        return list.detach(proc);
    });
    EXPECT_EQ(detached.wait_for(100ms), std::future_status::timeout);
    leave.post();
    EXPECT_EQ(detached.get(), 0);
}

} // namespace
} // namespace Zarvo::Infra
