#pragma once

#include "infra/Print.h"
#include "streamsvr/util/LogPrinter.h"
#include "support/Wait.h"

#include <string>

namespace Zarvo::Test {

/// Collects every line of the streaming log and of the foundation's log from its construction on. One at a time.
class LogCapture {
public:
    LogCapture()
    {
        auto& logger = StreamSvr::CLogPrinter::instance();
        logger.setLevel(StreamSvr::LogLevel::Debug);
        logger.setStdoutOutput(false);
        logger.setSecondDebugOutput(true);
        logger.setPrintCallback(hear);
        Infra::setPrintLevel(Infra::PrintLevel::Debug);
        Infra::attachPrintCallback(hear);
        take();
    }

    ~LogCapture() { Infra::setPrintLevel(Infra::PrintLevel::Warn); }

    /// What was logged since the last call.
    std::string take()
    {
        std::string taken;
        heard().update([&taken](std::string& text) { taken.swap(text); });
        return taken;
    }

private:
    static Watched<std::string>& heard()
    {
        static auto* const text = new Watched<std::string>;
        return *text;
    }

    static void hear(const char* line)
    {
        heard().update([line](std::string& text) { text += line; });
    }
};

} // namespace Zarvo::Test
