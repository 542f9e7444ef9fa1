/*
 * Writes log lines as "tag|line" to the standard error or to a file that is replaced as it fills.
 * Building a file sink opens nothing: open() has to run first, and write() calls it again once the
 * size is reached. In both known modes open() reads the counter beside the files and stores the
 * next one, so naming carries on across runs.
 */
#include "playercomponent/log/LogSinks.h"

#include "infra/Text.h"
#include "infra/Time.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

namespace Zarvo::QMCommon {

namespace {

constexpr const char* kDefaultDirectory = "./log";

// The search starts at 1, so a leading slash gives no empty path: "/a/b" makes "/a", then "/a/b".
// Results are ignored, because a directory that already exists is no obstacle.
void createDirectories(const std::string& path)
{
    for (size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1))
        ::mkdir(path.substr(0, end).c_str(), 0777);
    ::mkdir(path.c_str(), 0777);
}

int readCounter(const std::string& path)
{
    int value = 0;
    return std::ifstream(path) >> value ? value : 0;
}

void writeCounter(const std::string& path, long value)
{
    std::ofstream(path) << std::to_string(value);
}

} // namespace

void CStdLogInfo::write(const char* tag, const LogRecord& record) const
{
    std::fprintf(stderr, "%s|%s", tag, record.line);
    std::fflush(stderr);
}

CFileLogInfo::CFileLogInfo(std::string name, int maxSize, Mode mode)
    : m_name(std::move(name)), m_maxSize(maxSize), m_mode(mode)
{
}

void CFileLogInfo::open()
{
    m_file.reset();

    std::string stem = m_name;
    std::ranges::replace(stem, '\\', '/');
    const size_t separator = stem.rfind('/');
    const bool hasDirectory = separator != std::string::npos && separator > 0;
    const std::string directory = hasDirectory ? stem.substr(0, separator) : kDefaultDirectory;
    if (!hasDirectory)
        stem = directory + "/" + stem;
    createDirectories(directory);

    const std::string counterPath = directory + "/logNo";
    const long counter = readCounter(counterPath);
    std::string path;
    if (m_mode == Mode::Numbered) {
        writeCounter(counterPath, counter + 1);
        const Infra::CTime now = Infra::CTime::now();
        path = Infra::formatString("%s_%ld(%04d-%02d-%02d %02d:%02d:%02d).log", stem.c_str(), counter + 1, now.year,
                                   now.month, now.day, now.hour, now.minute, now.second);
    } else if (m_mode == Mode::TwoInTurn) {
        // A stored 1 picks file 1 and leaves 0 behind; anything else, a missing counter included,
        // picks file 0 and leaves 1.
        const int turn = counter == 1 ? 1 : 0;
        writeCounter(counterPath, 1 - turn);
        path = Infra::formatString("%s_%d.log", stem.c_str(), turn);
    } else {
        return;
    }
    // Mode "w" empties an existing file, so TwoInTurn overwrites the older of its two.
    m_file.reset(std::fopen(path.c_str(), "we"));
}

void CFileLogInfo::write(const char* tag, const LogRecord& record)
{
    // The size is checked before the line is added, so a file can pass the limit by one line.
    if (m_file && std::ftell(m_file.get()) >= m_maxSize)
        open();
    if (m_file)
        std::fprintf(m_file.get(), "%s|%s", tag, record.line);
}

void CFileLogInfo::flush()
{
    if (m_file)
        std::fflush(m_file.get());
}

} // namespace Zarvo::QMCommon
