/*
 * Tests the debug console, whose command table and attached connection are static and so shared by
 * all tests of the process. A fixture attaches a connection that records each piece sent to it and
 * detaches it afterwards, and commands are looked up by name and called directly.
 */
#include "Fixtures.h"

#include "netframework/Q7Daemon.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace Zarvo::NetFramework {
namespace {

using testing::ElementsAre;
using Pieces = std::vector<std::string>;

struct Console : IConsoleConnection {
    int send(std::string_view text) override
    {
        pieces.update([&](Pieces& sent) { sent.emplace_back(text); });
        // The result steers the sender: after -1 the rest of a text is not sent.
        return result;
    }

    Watched<Pieces> pieces;
    int result = 0;
};

class DebugConsole : public testing::Test {
protected:
    DebugConsole() { CQ7Daemon::AttachConsole(console); }
    ~DebugConsole() override { CQ7Daemon::AttachConsole(nullptr); }

    static void runCommand(std::string_view name, int argument)
    {
        const auto commands = CQ7Daemon::GetCommands();
        const auto found = std::ranges::find(commands, name, &CQ7Daemon::Command::name);
        ASSERT_NE(found, commands.end());
        found->function(argument);
    }

    std::shared_ptr<Console> console = std::make_shared<Console>();
};

TEST_F(DebugConsole, RefusesTakenNamesAndTheCommandAfterThe1024th)
{
    const CQ7Daemon::Function nothing = [](int) {};
    EXPECT_EQ(CQ7Daemon::AddCommand(nothing, "threadpool", ""), -1);
    EXPECT_EQ(CQ7Daemon::AddCommand(nullptr, "nothing", ""), -1);
    // Counts from whatever is registered by now, so the test holds no matter which commands exist
    // already.
    for (size_t count = CQ7Daemon::GetCommands().size(); count < 1024; ++count)
        ASSERT_EQ(CQ7Daemon::AddCommand(nothing, std::to_string(count), ""), 0);
    EXPECT_EQ(CQ7Daemon::AddCommand(nothing, "more", ""), -1);
}

TEST_F(DebugConsole, PrintsInPiecesWithConsoleLineEnds)
{
    CQ7Daemon::Print("%s", "");
    // Exactly 4096 characters, which is too long and prints nothing, just as the empty text does.
    // The line of 4094 and its newline make 4095, which still fits and grows to 4096 when the line
    // end becomes two characters.
    CQ7Daemon::Print("%4096d", 1);
    CQ7Daemon::Print("a\n%c", 'b');
    const std::string longLine(4094, 'x');
    CQ7Daemon::Print("%s\n", longLine.c_str());
    EXPECT_THAT(console->pieces.get(), ElementsAre("a\r\nb", longLine + "\r\n"));

    for (const int result : {0, -1}) {
        console->pieces.set({});
        console->result = result;
        // The text takes two pieces, and the second must not be tried once the first has failed.
        CQ7Daemon::Print("%s", std::string(3000, '\r').c_str());
        EXPECT_EQ(console->pieces.get().size(), result == 0 ? 2U : 1U);
    }
}

TEST_F(DebugConsole, ShowsTheVersionAndTracesDispatches)
{
    runCommand("netframeworkversion", 0);
    EXPECT_THAT(console->pieces.get(), ElementsAre(testing::StartsWith("Zarvo<NetFramework> 1.0.0 | ")));
    // Argument 1 turns the tracing on and 0 turns it off. The timer calls of the Probe between
    // them supply the dispatches to be traced.
    runCommand("threadpool", 1);
    letReactorRun();
    runCommand("threadpool", 0);
    EXPECT_THAT(console->pieces.get(), testing::Contains(testing::ContainsRegex("^the loop using:.*Probe")));
}

} // namespace
} // namespace Zarvo::NetFramework
