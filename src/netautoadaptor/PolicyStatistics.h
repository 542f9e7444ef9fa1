// What a policy measures and prints. One thread at a time.
#pragma once

#include "netautoadaptor/Records.h"

#include <cstdint>
#include <optional>

namespace Zarvo::NetAutoAdaptor {

class CRateMeter {
public:
    void add(int bytes);
    /// kbit/s since the first bytes or the last reading. 0, and no reading, when no time has passed.
    int rate(uint64_t now);

private:
    std::optional<uint64_t> m_start;
    int64_t m_bytes = 0;
};

struct SampleWindow {
    /// Ignores what is negative.
    void add(int value);
    double average() const { return count == 0 ? 0 : static_cast<double>(sum) / count; }

    int min = -1;
    int max = 0;
    int64_t sum = 0;
    int count = 0;
};

/// The report that a policy prints once in a dump slot while "naastat" is on.
class CPolicyStatistics {
public:
    struct Subject {
        UserInfo user;
        int fps;
        int algorithms;
    };

    /// Notes a frame that leaves the queue. True when a report is due.
    bool add(uint64_t frameTime, int inBitrate, int outBitrate);
    /// Starts the next dump slot.
    void print(const Subject& subject);
    static void printDebug(const Subject& subject, int64_t delayBound, int delayLevel);

private:
    std::optional<uint64_t> m_lastPrint;
    SampleWindow m_delay;
    SampleWindow m_input;
    SampleWindow m_output;
};

} // namespace Zarvo::NetAutoAdaptor
