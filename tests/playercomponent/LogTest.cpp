#include "playercomponent/log/Log.h"
#include "Fixtures.h"
#include "infra/Print.h"
#include "playercomponent/log/LogSinks.h"
#include "playercomponent/log/LogThrottle.h"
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

TEST(KitLog, CountsAFloodOfOneKindInsteadOfWritingIt)
{
    using namespace std::chrono_literals;
    CLogThrottle throttle;
    const auto start = CLogThrottle::Clock::now();
    const auto take = [&](const std::string& tag, const std::string& line, auto at) {
        return throttle.take(tag, line, start + at);
    };

    int written = 0;
    for (int i = 0; i < 100'000; ++i) {
        const auto verdict = take("RTSP", "|12:00:0" + std::to_string(i % 10) + "|recv: seq:" + std::to_string(i),
                                  std::chrono::microseconds(i * 90));
        written += verdict.write;
        EXPECT_TRUE(verdict.summaries.empty());
    }
    EXPECT_EQ(written, CLogThrottle::kLinesPerWhile);
    EXPECT_TRUE(take("Player", "recv: seq:1", 9s).write) << "another tag is another kind";
    EXPECT_TRUE(take("RTSP", "|12:00:00|keep alive", 9s).write) << "other words are another kind";

    // The count comes with the first line after the while, of whatever kind, and the kind starts afresh.
    const auto verdict = take("RTSP", "|12:00:10|something else", 10s);
    EXPECT_TRUE(verdict.write);
    EXPECT_THAT(verdict.summaries,
                testing::ElementsAre("99900 more lines like this one were left out: |12:00:09|recv: seq:99999\r\n"));
    EXPECT_TRUE(take("RTSP", "|12:00:10|recv: seq:7", 10s).write);
    EXPECT_TRUE(take("RTSP", "|12:00:21|something else", 21s).summaries.empty()) << "told once";

    // Ever new kinds share one allowance once there are many.
    written = 0;
    for (int i = 0; i < 10'000; ++i)
        written += take("RTSP",
                        "kind " + std::string(size_t(i % 26) + 1, char('a' + i / 26 % 26)) +
                            std::string(size_t(i / 676) + 1, 'z'),
                        30s)
                       .write;
    EXPECT_LE(written, int(CLogThrottle::kMostKinds + 1) * CLogThrottle::kLinesPerWhile);

    // Numbers in hexadecimal vary within a kind as the decimal ones do; words do not.
    written = 0;
    for (uint32_t i = 0; i < 1000; ++i) {
        char line[100];
        std::snprintf(line, sizeof line, "[%p] >>> RTP SSRC CHANGES from [%08x] to [%08x]",
                      reinterpret_cast<void*>(uintptr_t{0x7fa238004940} + i * 64), i * 2654435761u, i * 40503u);
        written += take("Infra", line, 45s).write;
    }
    EXPECT_EQ(written, CLogThrottle::kLinesPerWhile);
    for (int i = 0; i < CLogThrottle::kLinesPerWhile; ++i)
        take("Infra", "a bad face", 45s);
    EXPECT_TRUE(take("Infra", "a fed face", 45s).write) << "words of the letters a to f are words";
}

TEST(KitLog, StaysSmallUnderAFloodFromTheLibrariesAndItsOwnCalls)
{
    const TempDir dir;
    addFileLog(dir.file("flood").c_str(), 1 << 20, 0);
    for (int i = 0; i < 50'000; ++i) {
        STREAM_LOG_STATIC(Info, "recv: seq:%u, method:%d, code:%u \n", unsigned(i), 7, 0u);
        Infra::printError("CRtp2Frame::PutPacket input invalid. len[%d]\n", i % 13);
        KIT_LOG(Debug, "Player", "frame %d\r\n", i);
    }
    flushLog();

    uintmax_t size = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        size += std::filesystem::file_size(entry.path());
    EXPECT_LT(size, uintmax_t{64} << 10);
}

} // namespace
} // namespace Zarvo::QMCommon
