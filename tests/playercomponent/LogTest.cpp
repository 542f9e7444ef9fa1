#include "playercomponent/log/Log.h"
#include "Fixtures.h"
#include "infra/Print.h"
#include "playercomponent/log/LogSinks.h"
#include "streamsvr/util/LogPrinter.h"

#include <filesystem>

namespace Zarvo::QMCommon {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

std::string textOf(const std::string& path)
{
    return std::string(asText(readFile(path)));
}

/// Lines of eight bytes with their tag, into files of ten: two lines each.
void writeLines(const std::string& name, CFileLogInfo::Mode mode, int count)
{
    CFileLogInfo sink(name, 10, mode);
    sink.open();
    for (int i = 0; i < count; ++i) {
        LogRecord record;
        std::snprintf(record.line, sizeof record.line, "line%d\n", i);
        sink.write("t", record);
    }
}

TEST(KitLog, NumbersItsFilesAcrossRuns)
{
    const TempDir dir;
    writeLines(dir.file("a/b/app"), CFileLogInfo::Mode::Numbered, 3);
    writeLines(dir.file("a/b/app"), CFileLogInfo::Mode::Numbered, 1);

    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("a/b"))) {
        const std::string name = entry.path().filename();
        EXPECT_THAT(name, testing::MatchesRegex(R"(logNo|app_.\([0-9]{4}-..-.. ..:..:..\)\.log)"));
        files[name.substr(0, 5)] = textOf(entry.path());
    }
    const std::map<std::string, std::string> expected = {
        {"app_1", "t|line0\nt|line1\n"}, {"app_2", "t|line2\n"}, {"app_3", "t|line0\n"}, {"logNo", "3"}};
    EXPECT_EQ(files, expected);
}

TEST(KitLog, UsesTwoFilesInTurnUnderTheDefaultDirectory)
{
    const TempDir dir;
    const auto earlierDirectory = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directory("log");
    writeFile("log/logNo", asBytes("7"));
    writeLines("app", CFileLogInfo::Mode::TwoInTurn, 5);
    writeLines("none", CFileLogInfo::Mode{2}, 1);
    std::filesystem::current_path(earlierDirectory);

    EXPECT_EQ(textOf(dir.file("log/app_0.log")), "t|line4\n");
    EXPECT_EQ(textOf(dir.file("log/app_1.log")), "t|line2\nt|line3\n");
    EXPECT_EQ(textOf(dir.file("log/logNo")), "1");
    EXPECT_EQ(std::ranges::distance(std::filesystem::directory_iterator(dir.file("log"))), 3);
}

TEST(KitLog, FiltersItsOwnLinesByTagAndForwardsTheLibraries)
{
    const TempDir dir;
    addFileLog(dir.file("app").c_str(), 1 << 20, 1);
    setLogThreshold(3, "");
    setLogThreshold(5, "Chatty");
    KIT_LOG(Warn, "Player", "kept %d\r\n", 1);
    KIT_LOG(Info, "Player", "dropped\r\n");
    writeLog(nullptr, 0, "", LogLevel::Debug, "Chatty", "%sy", std::string(1023, 'x').c_str());
    Infra::printDebug("from below\n");
    STREAM_LOG_STATIC(Debug, "from the stream\n");
    flushLog();
    setLogThreshold(5, "");

    const std::string text = textOf(dir.file("app_0.log"));
    EXPECT_THAT(text, ContainsRegex(R"(Player\|WARNF\|..-.. ..:..:..\|[0-9]+\|<LogTest.cpp:[0-9]+>kept 1)"));
    EXPECT_THAT(text, Not(HasSubstr("dropped")));
    EXPECT_THAT(text, HasSubstr("|" + std::string(1023, 'x')));
    EXPECT_THAT(text, Not(HasSubstr("xy")));
    EXPECT_THAT(text, ContainsRegex("Infra\\|[^\n]*from below"));
    EXPECT_THAT(text, ContainsRegex("RTSP\\|[^\n]*from the stream"));
}

TEST(KitLog, ShowsEachLineOnceOnTheStandardErrorAndNoneWhenTurnedOff)
{
    KIT_LOG(Debug, "Player", "started\r\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const char* word : {"shown", "silenced"}) {
        KIT_LOG(Warn, "Player", "%s own\n", word);
        Infra::printWarn("%s from below\n", word);
        STREAM_LOG_STATIC(Warn, "%s from the stream\n", word);
        setLogThreshold(0, "");
    }
    setLogThreshold(5, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // The reactor's threads may still be greeting the log in between.
    const std::string err = testing::internal::GetCapturedStderr();
    const std::pair<const char*, const char*> lines[] = {
        {"Player|WARNF|", "shown own"}, {"Infra|", "shown from below"}, {"RTSP|", "shown from the stream"}};
    for (const auto& [tag, text] : lines) {
        const size_t at = err.find(text);
        ASSERT_NE(at, std::string::npos) << err;
        EXPECT_TRUE(err.substr(err.rfind('\n', at) + 1).starts_with(tag)) << err;
        EXPECT_EQ(err.find(text, at + 1), std::string::npos) << text << " is shown twice";
    }
    EXPECT_THAT(err, Not(HasSubstr("silenced")));
}

} // namespace
} // namespace Zarvo::QMCommon
