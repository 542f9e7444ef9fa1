/*
 * Turns byte counts into bitrates, and samples of delay and bitrate into a periodic printed table.
 * A policy calls add for each frame that leaves its queue and, when that returns true, print,
 * which empties the windows and restarts the slot.
 */
#include "netautoadaptor/PolicyStatistics.h"

#include "netautoadaptor/Clock.h"
#include "netautoadaptor/Log.h"

#include <algorithm>
#include <utility>

namespace Zarvo::NetAutoAdaptor {

namespace {

void printSubject(const CPolicyStatistics::Subject& subject, int labelWidth)
{
    NAA_LOG(Info, "-%-*s:%d\n", labelWidth, "ChannelId", subject.user.channelId);
    NAA_LOG(Info, "-%-*s:%d\n", labelWidth, "StreamType", subject.user.streamType);
    NAA_LOG(Info, "-%-*s:%d\n", labelWidth, "Uid", subject.user.uid);
    NAA_LOG(Info, "-%-*s:%d\n", labelWidth, "Fps", subject.fps);
    NAA_LOG(Info, "-%-*s:%s\n", labelWidth, "Algorithm", algorithmNames(subject.algorithms).c_str());
}

void printWindow(const char* label, const SampleWindow& window)
{
    NAA_LOG(Info, "-%-12s %8d           %8d           %6.2f \n", label, window.max, window.min, window.average());
}

} // namespace

void CRateMeter::add(int bytes)
{
    // The clock starts with the first bytes, so idle time before them does not lower the first
    // rate.
    if (!m_start)
        m_start = nowMs();
    m_bytes += bytes;
}

int CRateMeter::rate(uint64_t now)
{
    // A meter without bytes yet has no start, which makes the elapsed time 0 and the rate 0.
    const auto elapsed = static_cast<int64_t>(msSince(m_start.value_or(now), now));
    if (elapsed == 0)
        return 0;
    m_start = now;
    // 250000 bytes in 2000 ms give 1000000 bits per second, and 976 after the division by 1024.
    // The exchange empties the counter for the next reading.
    return static_cast<int>(std::exchange(m_bytes, 0) * 8 * 1000 / elapsed / 1024);
}

void SampleWindow::add(int value)
{
    if (value < 0)
        return;
    // The first sample replaces the initial -1, which would otherwise remain the minimum.
    min = count == 0 ? value : std::min(min, value);
    max = std::max(max, value);
    sum += value;
    ++count;
}

bool CPolicyStatistics::add(uint64_t frameTime, int inBitrate, int outBitrate)
{
    const uint64_t now = nowMs();
    // The first frame only starts the slot, so the first report waits for a full one.
    m_lastPrint = m_lastPrint.value_or(now);
    // A frame time later than now becomes negative in the cast, and SampleWindow ignores it.
    m_delay.add(static_cast<int>(now - frameTime));
    m_input.add(inBitrate);
    m_output.add(outBitrate);
    return msSince(*m_lastPrint, now) > static_cast<uint64_t>(switches.dumpSlotMs);
}

void CPolicyStatistics::print(const Subject& subject)
{
    printHeading("-      naastat policy stat information          \n");
    printSubject(subject, 11);
    printRule();
    NAA_LOG(Info, "-             %8s           %8s           %8s   \n", "MAX.", "MIN.", "AVG.");
    printWindow("NetDelay(ms)", m_delay);
    printWindow("InBitrate", m_input);
    printWindow("OutBitrate", m_output);
    printRule();
    m_lastPrint = nowMs();
    m_delay = m_input = m_output = {};
}

void CPolicyStatistics::printDebug(const Subject& subject, int64_t delayBound, int delayLevel)
{
    printHeading("-      naastat policy debug information        -\n");
    // Width 13 lines the colons up with the two padded labels below.
    printSubject(subject, 13);
    NAA_LOG(Info, "-Delay        :%lld\n", static_cast<long long>(delayBound));
    NAA_LOG(Info, "-DelayLevel   :%d\n", delayLevel);
    printRule();
}

} // namespace Zarvo::NetAutoAdaptor
