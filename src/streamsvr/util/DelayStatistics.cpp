#include "streamsvr/util/DelayStatistics.h"

#include "infra/File.h"
#include "infra/Print.h"
#include "infra/Text.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>
#include <functional>

namespace Zarvo::StreamSvr {
namespace {

using Utils::CNumberStat;

struct Row {
    const char* label;
    float (CNumberStat::*value)() const;
};

constexpr std::array<Row, 4> kRows = {{{"Min.", &CNumberStat::minimum},
                                       {"Max.", &CNumberStat::maximum},
                                       {"Avg.", &CNumberStat::average},
                                       {"Dev.", &CNumberStat::deviation}}};

constexpr size_t kPrintedRuleLength = 82;
constexpr size_t kFileRuleLength = 76;

float elapsed(uint64_t from, uint64_t to)
{
    return static_cast<float>(static_cast<int64_t>(to - from));
}

float deviationPercent(const CNumberStat& stat)
{
    return stat.average() == 0 ? 0 : 100 * stat.deviation() / stat.average();
}

template <class Item, size_t N, class Measure>
std::array<float, N> measure(const std::array<Item, N>& items, Measure measureOne)
{
    std::array<float, N> values{};
    std::ranges::transform(items, values.begin(), measureOne);
    return values;
}

void printRule(int (*print)(const char*, ...))
{
    print("%s\n", std::string(kPrintedRuleLength, '-').c_str());
}

} // namespace

void CDelayStatistics::addFrame(const StageTimes& times, uint64_t queueTime, uint64_t now,
                                const FrameStateConfig& config)
{
    std::array<float, ColumnCount> delays{};
    for (const Column stage : {Pre, Enc, Lib, App, Cap})
        delays[stage] = elapsed(times[stage], times[stage + 1]);
    delays[Net] = elapsed(times.back(), now);
    delays[NetRtp] = elapsed(times.back(), queueTime);
    delays[NetSend] = elapsed(queueTime, now);
    delays[Total] = elapsed(times.front(), now);

    for (size_t column = 0; column < delays.size(); ++column)
        m_delays[column].add(delays[column]);
    for (size_t i = 0; config.warnings && i < m_warnings.size(); ++i) {
        if (config.thresholds[i] > 0 && delays[kCheckedColumns[i]] > config.thresholds[i])
            ++m_warnings[i];
    }
}

void CDelayStatistics::print(const FrameStateConfig& config) const
{
    const auto& limit = config.thresholds;
    Infra::printInfo("Delay      pre      enc       lib        app        cap     net(rtp/send)          total \n");
    Infra::printInfo("Thld.   %6.2f    %6.2f    %6.2f    %6.2f    %6.2f   %6.2f                 %6.2f \n", limit[0],
                     limit[1], limit[2], limit[3], limit[4], limit[5], limit[6]);
    printRule(Infra::printInfo);
    for (const Row& row : kRows) {
        const auto v = measure(m_delays, std::mem_fn(row.value));
        Infra::printInfo("%s   %6.2f    %6.2f    %6.2f    %6.2f    %6.2f   %6.2f(%6.2f/%6.2f)     %6.2f \n", row.label,
                         v[Pre], v[Enc], v[Lib], v[App], v[Cap], v[Net], v[NetRtp], v[NetSend], v[Total]);
    }
    const auto v = measure(m_delays, deviationPercent);
    Infra::printInfo("%%      %6.2f%%   %6.2f%%   %6.2f%%   %6.2f%%   %6.2f%%  %6.2f%%(%6.2f%%/%6.2f%%)  %6.2f%%\n",
                     v[Pre], v[Enc], v[Lib], v[App], v[Cap], v[Net], v[NetRtp], v[NetSend], v[Total]);
    Infra::printInfo("Send repeatedly:%d, all framecout: %d \n, ", m_repeatedSends, frameCount());
    printRule(Infra::printInfo);
    Infra::printInfo("\n");

    if (config.warnings)
        printWarnings(config);
}

void CDelayStatistics::printWarnings(const FrameStateConfig& config) const
{
    const auto& limit = config.thresholds;
    const auto& over = m_warnings;
    const int all = frameCount();
    const auto share = measure(over, [all](int count) { return static_cast<float>(100.0 * count / all); });

    Infra::printWarn("%-10s %6s %6s %6s %6s %6s %6s %6s\n", "Warn", "pre", "enc", "lib", "app", "cap", "net", "total");
    printRule(Infra::printWarn);
    Infra::printWarn("%-10s %6.2f %6.2f %6.2f %6.2f %6.2f %6.2f %6.2f \n", "Thld.", limit[0], limit[1], limit[2],
                     limit[3], limit[4], limit[5], limit[6]);
    Infra::printWarn("warn/total %d/%d %d/%d %d/%d %d/%d %d/%d %d/%d %d/%d \n", over[0], all, over[1], all, over[2],
                     all, over[3], all, over[4], all, over[5], all, over[6], all);
    Infra::printWarn("%-10s %6.2f%% %6.2f%% %6.2f%% %6.2f%% %6.2f%% %6.2f%% %6.2f%% \n", "%", share[0], share[1],
                     share[2], share[3], share[4], share[5], share[6]);
    printRule(Infra::printWarn);
    Infra::printWarn("\n");
}

void CDelayStatistics::appendToFile(const std::string& path) const
{
    Infra::CFile file;
    if (!file.open(path, Infra::CFile::kReadWrite | Infra::CFile::kCreate | Infra::CFile::kAppend)) {
        STREAM_LOG(Error, "%s:%d, open file fail!\n", __FILE__, __LINE__);
        return;
    }

    std::string table = "Delay    pre     enc       lib      app         cap         net(rtp/send)       total \n";
    table += std::string(kFileRuleLength, '-') + "\r\n";
    for (const Row& row : kRows) {
        const auto v = measure(m_delays, std::mem_fn(row.value));
        table += Infra::formatString(
            "%s      %6.2f     %6.2f     %6.2f     %6.2f     %6.2f     %6.2f(%6.2f/%6.2f)     %6.2f \r\n", row.label,
            v[Pre], v[Enc], v[Lib], v[App], v[Cap], v[Net], v[NetRtp], v[NetSend], v[Total]);
    }
    const auto v = measure(m_delays, deviationPercent);
    table += Infra::formatString(
        "%%.        %6.2f%%     %6.2f%%     %6.2f%%     %6.2f%%     %6.2f%%     %6.2f%%(%6.2f%%/%6.2f%%)  "
        "%6.2f%% \r\n",
        v[Pre], v[Enc], v[Lib], v[App], v[Cap], v[Net], v[NetRtp], v[NetSend], v[Total]);
    file.puts(table);
}

} // namespace Zarvo::StreamSvr
