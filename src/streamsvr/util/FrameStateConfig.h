#pragma once

#include <array>
#include <string>

// The process-wide switches of the frame statistics. Any thread may set and read them.

namespace Zarvo::StreamSvr {

/// While on, sources, converters and senders carry each frame's sequence number and stage times along.
void setFrameTimingFlag(bool on);
bool getFrameTimingFlag();

enum class FrameStateOption {
    Statistics = 0, ///< Any value switches the delay statistics on, null switches them off.
    Directory = 1,  ///< Where reports are also written; "//" for nowhere.
    Thresholds = 2, ///< "pre|enc|lib|app|cap|net|total" in milliseconds; "0|0|0|0|0|0|0" switches warnings off.
};

void setFrameStateConfig(FrameStateOption option, const char* value);

struct FrameStateConfig {
    bool statistics = false;
    bool warnings = false;
    bool fileOutput = false;
    std::string directory;
    /// In the order of FrameStateOption::Thresholds. Only those above 0 are checked.
    std::array<float, 7> thresholds{};
};

FrameStateConfig getFrameStateConfig();
/// The same as getFrameStateConfig().statistics, cheap enough to ask for every frame.
bool frameStatisticsOn();

} // namespace Zarvo::StreamSvr
