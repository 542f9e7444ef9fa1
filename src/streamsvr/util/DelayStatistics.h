#pragma once

#include "streamsvr/util/FrameStateConfig.h"
#include "streamsvr/util/NumberStat.h"

#include <cstdint>

namespace Zarvo::StreamSvr {

/// The six time slots of a frame's header.
using StageTimes = std::array<uint64_t, 6>;

/// How long the frames of one period spent in each stage of their way out, and the tables that show it.
/// One thread at a time.
class CDelayStatistics {
public:
    void addFrame(const StageTimes& times, uint64_t queueTime, uint64_t now, const FrameStateConfig& config);
    void addRepeatedSend() { ++m_repeatedSends; }
    int frameCount() const { return m_delays[Total].count(); }

    /// Writes the tables to the foundation's print log.
    void print(const FrameStateConfig& config) const;
    void appendToFile(const std::string& path) const;

private:
    /// In the order of the tables.
    enum Column { Pre, Enc, Lib, App, Cap, Net, NetRtp, NetSend, Total, ColumnCount };
    static constexpr std::array kCheckedColumns = {Pre, Enc, Lib, App, Cap, Net, Total};

    void printWarnings(const FrameStateConfig& config) const;

    std::array<Utils::CNumberStat, ColumnCount> m_delays;
    std::array<int, kCheckedColumns.size()> m_warnings{};
    int m_repeatedSends = 0;
};

} // namespace Zarvo::StreamSvr
