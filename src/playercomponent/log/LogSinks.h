// Where the log's lines go. The log calls its sinks under its lock.
#pragma once

#include "playercomponent/FileHandle.h"
#include "playercomponent/log/Log.h"

namespace Zarvo::QMCommon {

struct LogRecord {
    LogLevel level = LogLevel::Debug;
    char line[2048];
};

/// The standard error, flushed after each line: the standard output belongs to the application.
class CStdLogInfo {
public:
    void write(const char* tag, const LogRecord& record) const;
};

/// Rotating files. The file "logNo" beside them carries the count from one run to the next.
class CFileLogInfo {
public:
    enum class Mode : int { Numbered = 0, TwoInTurn = 1 };

    CFileLogInfo(std::string name, int maxSize, Mode mode);

    /// Goes on to the next file. After a failure the sink writes nothing.
    void open();
    void write(const char* tag, const LogRecord& record);
    void flush();

private:
    const std::string m_name;
    const int m_maxSize;
    const Mode m_mode;
    FileHandle m_file;
};

} // namespace Zarvo::QMCommon
