/*
 * Checks the text that CLogPrinter makes of a message, which levels and outputs let it through,
 * and how Debugfile selects source files by name. The first test listens to the shared logger
 * through LogCapture, the second uses a logger of its own to see the initial settings. Debugfile
 * is called without an object and keeps its selection between calls.
 */
#include "LogCapture.h"
#include "streamsvr/util/Debugfile.h"

#include <gmock/gmock.h>

using namespace Zarvo::StreamSvr;
using testing::MatchesRegex;
using Zarvo::Test::LogCapture;

TEST(LogPrinter, HeadsALineWithTimeModuleFileAndObject)
{
    LogCapture log;
    CLogPrinter& logger = CLogPrinter::instance();
    // An invented address that is only printed, which makes the expected text constant.
    const auto* object = reinterpret_cast<const void*>(0x1234);

    logger.print(object, 77, "a/b\\c/d\\File.cpp", 12, "StreamSvr", LogLevel::Warn, "%d lost\n", 3);
    const std::string line = log.take();
    // The time with its two bars fills exactly 10 characters. It changes from run to run, so it is
    // matched by shape and the rest exactly.
    EXPECT_THAT(line.substr(0, 10), MatchesRegex(R"(\|[0-9]{2}:[0-9]{2}:[0-9]{2}\|)"));
    EXPECT_EQ(line.substr(10), "[StreamSvr][File.cpp:12]|WARN [0x1234], tid:77, 3 lost\n");

    logger.print(object, 0, "File.cpp", 1, nullptr, LogLevel::Note, "x");
    // A null module leaves empty brackets, the object and thread are not shown here, and no line
    // break is added.
    EXPECT_EQ(log.take().substr(10), "[][File.cpp:1]|NOTE x");

    logger.printNoObject("File.cpp", 1, "", LogLevel::Error, "%s", std::string(5000, 'x').c_str());
    // The limit covers the whole line, heading included, so fewer than 4093 of the 5000 letters
    // remain.
    EXPECT_EQ(log.take().size(), 4093);
}

TEST(LogPrinter, StartsAtInfoOnStdoutAndFeedsTheCallbackOnlyWhileAnOutputIsOn)
{
    // A separate object, because LogCapture has changed level and outputs of the shared one.
    CLogPrinter logger;
    std::string heard;
    // Keeps the last character of a line, which is the digit of its level because the messages end
    // without a line break.
    logger.setPrintCallback([&heard](const char* line) { heard += std::string_view(line).back(); });
    const auto printEachLevel = [&] {
        heard.clear();
        for (const int level : {0, 2, 3, 4, 5, 6})
            logger.printNoObject("f", 1, "", LogLevel{level}, "%d", level);
        return heard;
    };

    testing::internal::CaptureStdout();
    // Levels 2 and 3 lie below Info and are held back, but 0 passes although it is the lowest
    // number.
    EXPECT_EQ(printEachLevel(), "0456");
    EXPECT_THAT(testing::internal::GetCapturedStdout(), MatchesRegex(".*CIRCUIT 0.*INFO 4.*WARN 5.*ERR 6"));

    logger.setStdoutOutput(false);
    // The callback does not count as an output: with stdout off it hears nothing.
    EXPECT_EQ(printEachLevel(), "");
    logger.setSecondDebugOutput(true);
    logger.setLevel(LogLevel::Debug);
    EXPECT_EQ(printEachLevel(), "023456");
}

TEST(Debugfile, SelectsTheFilesWhoseNameContainsIt)
{
    Debugfile::set("Onvif");
    EXPECT_TRUE(Debugfile::selects("src/OnvifAdapter.cpp"));
    EXPECT_FALSE(Debugfile::selects("src/Session.cpp"));
    Debugfile::set(std::string(100, 'x'));
    // Longer names are cut to 63 characters.
    EXPECT_EQ(Debugfile::get(), std::string(63, 'x'));
    Debugfile::set("");
    // An empty selection chooses no file, although any name contains the empty text.
    EXPECT_FALSE(Debugfile::selects("src/OnvifAdapter.cpp"));
}
