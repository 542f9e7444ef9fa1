#include "streamsvr/util/FrameStateConfig.h"

#include "infra/Immortal.h"
#include "streamsvr/util/LogPrinter.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace Zarvo::StreamSvr {
namespace {

constexpr std::array kThresholdNames = {"pre", "enc", "lib", "app", "cap", "net", "total"};

std::atomic<bool> frameTiming = false;

struct Settings {
    std::mutex mutex;
    FrameStateConfig config;
};

Settings& settings()
{
    // Never destroyed: sending threads may outlive the static destructors.
    return Infra::immortal<Settings>();
}

/// Applies a change and returns the result, so that it can be logged with no lock held.
template <class Change>
FrameStateConfig update(Change change)
{
    const std::lock_guard lock(settings().mutex);
    change(settings().config);
    return settings().config;
}

void switchStatistics(bool on)
{
    const FrameStateConfig now = update([on](FrameStateConfig& config) { config.statistics = on; });
    STREAM_LOG_STATIC(Info, "fstatFlag:%d, fileFlag:%d(%s), warnFlag:%d\n", now.statistics, now.fileOutput,
                      now.directory.c_str(), now.warnings);
}

void setDirectory(std::string_view directory)
{
    const FrameStateConfig now = update([directory](FrameStateConfig& config) {
        config.fileOutput = directory != "//";
        if (config.fileOutput)
            config.directory = directory;
    });
    STREAM_LOG_STATIC(Info, "fileFlag:%d, fstat directory: %s,  \n", now.fileOutput, now.directory.c_str());
}

/// Thresholds behind the first that does not read keep their values.
void readThresholds(const char* text, FrameStateConfig& config)
{
    config.warnings = std::string_view(text) != "0|0|0|0|0|0|0";
    for (float& threshold : config.thresholds) {
        char* end = nullptr;
        const float value = std::strtof(text, &end);
        if (end == text)
            return;
        threshold = value;
        if (*end != '|')
            return;
        text = end + 1;
    }
}

void setThresholds(const char* text)
{
    const FrameStateConfig now = update([text](FrameStateConfig& config) { readThresholds(text, config); });
    STREAM_LOG_STATIC(Info, "fstatWarning: %s \n", text);
    for (size_t i = 0; i < now.thresholds.size(); ++i)
        STREAM_LOG_STATIC(Info, "%sthreshold:%6.2f\n", kThresholdNames[i], now.thresholds[i]);
}

} // namespace

void setFrameTimingFlag(bool on)
{
    frameTiming = on;
}

bool getFrameTimingFlag()
{
    return frameTiming;
}

void setFrameStateConfig(FrameStateOption option, const char* value)
{
    if (option == FrameStateOption::Statistics)
        switchStatistics(value != nullptr);
    else if (option == FrameStateOption::Directory && value)
        setDirectory(value);
    else if (option == FrameStateOption::Thresholds && value)
        setThresholds(value);
}

FrameStateConfig getFrameStateConfig()
{
    const std::lock_guard lock(settings().mutex);
    return settings().config;
}

bool frameStatisticsOn()
{
    const std::lock_guard lock(settings().mutex);
    return settings().config.statistics;
}

} // namespace Zarvo::StreamSvr
