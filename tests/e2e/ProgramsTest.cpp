/*
 * Runs the built command line programs and the project's own entry script as child processes and
 * checks their exit code, output and error text. The two tests share no state, as each run starts
 * a fresh process. A mistake has to give code 2, an explanation on the error output and nothing on
 * the standard one.
 */
#include "Kit.h"

namespace Zarvo::Test {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;
using testing::StartsWith;

// As ffmpeg's and GStreamer's tools do: 0 done, 1 failed, 2 bad usage, and the program's own name in what it says.
TEST(Programs, AnswerHelpVersionAndMistakesAlike)
{
    for (const std::string name :
         {"zv-camera", "zv-clip", "zv-cloud", "zv-convert", "zv-frames", "zv-play", "zv-rtsp"}) {
        SCOPED_TRACE(name);
        const std::string program = buildPath("bin/" + name);
        const ProcessResult version = run(program + " --version");
        EXPECT_EQ(version.exitCode, 0);
        // Has to match as a whole, so nothing may follow the version.
        EXPECT_THAT(version.out, MatchesRegex(name + " [0-9]+\\.[0-9]+\\.[0-9]+\n"));

        const ProcessResult help = run(program + " --help");
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_THAT(help.out, HasSubstr("Usage: " + name + " "));

        // An unknown option, the same with three operands so that their number is not what is
        // refused, and no arguments at all.
        for (const char* mistake : {" --bogus", " --bogus x y z", ""}) {
            const ProcessResult result = run(program + mistake);
            EXPECT_EQ(result.exitCode, 2) << mistake;
            EXPECT_THAT(result.err, StartsWith(name + ": ")) << mistake;
            EXPECT_THAT(result.err, HasSubstr("\nRun with --help for more information.\n")) << mistake;
            EXPECT_EQ(result.out, "") << mistake;
        }
    }
}

// Before it installs or builds anything, which takes minutes.
TEST(Programs, TheProjectsEntryRefusesAMistakeAtOnce)
{
    // Only the start of each message is compared, so the lists after "there are: " may grow.
    const std::pair<const char*, const char*> mistakes[] = {
        {" demo --bogus", "usage: ./run demo [--headless] [--out DIR]\n"},
        {" bogus", "./run: no verb bogus\n"},
        {" test release a b", "./run: test takes one filter at most\n"},
        {" fuzz nosuch", "./run: no fuzz target nosuch; there are: "},
        {" bench nosuch", "./run: no benchmark nosuch; there are: "},
    };
    for (const auto& [arguments, message] : mistakes) {
        const ProcessResult result = run(ZV_RUN + std::string(arguments));
        EXPECT_EQ(result.exitCode, 2) << arguments;
        EXPECT_THAT(result.err, StartsWith(message)) << arguments;
        EXPECT_EQ(result.out, "") << arguments;
    }
}

} // namespace
} // namespace Zarvo::Test
