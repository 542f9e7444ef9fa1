#include "infra/Print.h"

#include "infra/Assert.h"
#include "infra/LastError.h"

#include <gmock/gmock.h>

#include <thread>

namespace Zarvo::Infra {
namespace {

using testing::MatchesRegex;

const std::string kClock = R"([0-9]{2}:[0-9]{2}:[0-9]{2}\|)";

thread_local std::string heard;

void hear(const char* line)
{
    heard += line;
}

struct Print : testing::Test {
    Print() { attachPrintCallback(hear); }
    ~Print() override { setPrintLevel(PrintLevel::Warn); }

    static std::string take() { return std::exchange(heard, {}); }

    const std::string earlier = take();
    const std::string tid = "tid:" + std::to_string(Platform::currentThreadId());
};

TEST_F(Print, HidesWhatIsAboveTheLevel)
{
    EXPECT_EQ(printInfo("hidden\n"), 0);
    EXPECT_EQ(take(), "");
    setPrintLevel(PrintLevel::Debug);
    EXPECT_EQ(printDebug("n=%d\n", 12), 5);
    EXPECT_THAT(take(), MatchesRegex(kClock + R"(\[\] debug )" + tid + " n=12\n"));
}

TEST_F(Print, GivesALineOnePrefixAndEachCallbackOneCopy)
{
    EXPECT_FALSE(attachPrintCallback(hear));
    testing::internal::CaptureStderr();
    printWarn("one ");
    printError("two\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), heard);
    EXPECT_THAT(take(), MatchesRegex(kClock + R"(\[\] warn  )" + tid + " one two\n"));
}

TEST_F(Print, NamesTheModuleAndTheSourcePosition)
{
    printLog(PrintLevel::Warn, "Net", "src/net/Send.cpp", "send", 42, "1.0", "late\n");
    EXPECT_THAT(take(), MatchesRegex(kClock + R"(\[Net\] warn Send.cpp 42 )" + tid + " late\n"));
    INFRA_ERROR("code %d\n", 3);
    EXPECT_THAT(take(), MatchesRegex(R"(.* \[PrintTest.cpp:[0-9]+\] this:0x[0-9a-f]+ )" + tid + ", code 3\n"));
}

TEST_F(Print, LeavesTheStandardOutputAloneAndTheConsoleToItsHost)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    printWarn("shown\n");
    setConsolePrint(false);
    printWarn("heard only\n");
    setConsolePrint(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), MatchesRegex(kClock + R"(\[\] warn  )" + tid + " shown\n"));
    EXPECT_THAT(take(), MatchesRegex(".* shown\n.* heard only\n"));
}

TEST_F(Print, CutsALongLine)
{
    testing::internal::CaptureStderr();
    printWarn("%s\n", std::string(10'000, 'x').c_str());
    EXPECT_EQ(take().size(), 8191u);
    printWarn("\n");
    testing::internal::GetCapturedStderr();
}

TEST_F(Print, CallbacksMayBeAttachedWhileOthersPrint)
{
    const auto work = [] {
        for (int round = 0; round < 20; ++round) {
            attachPrintCallback([](const char*) {});
            printWarn("x\n");
        }
        EXPECT_EQ(std::ranges::count(heard, 'x'), 20);
    };
    const std::jthread first(work);
    const std::jthread second(work);
}

TEST(LastError, BelongsToItsThread)
{
    setLastErrorCode(5);
    std::thread([] {
        EXPECT_EQ(getLastErrorCode(), 0);
        setLastErrorCode(6);
    }).join();
    EXPECT_EQ(getLastErrorCode(), 5);
}

TEST(Assertion, ReportsAndAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(INFRA_ASSERT_MSG(1 > 2, "order"), testing::KilledBySignal(SIGABRT),
                R"(\*{5} Internal Program Error - assertion \(1 > 2\) failed in .*: PrintTest.cpp\([0-9]+\): order)");
}

} // namespace
} // namespace Zarvo::Infra
