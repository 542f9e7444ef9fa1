/*
 * Decides for each log line whether it is written or only counted. The tag and text are reduced to
 * a shape without numbers, whose hash finds the kind's counters. A count of omitted lines is
 * handed back as a summary when a later call finds the kind's while over, so without further lines
 * no summary appears.
 */
#include "playercomponent/log/LogThrottle.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace Zarvo::QMCommon {

namespace {

constexpr uint64_t kOtherKinds = 0;
constexpr size_t kShapeLength = 200;
constexpr size_t kSampleLength = 300;

} // namespace

CLogThrottle::Verdict CLogThrottle::take(std::string_view tag, std::string_view line, Clock::time_point now)
{
    Verdict verdict;
    // Kinds that went quiet give their count once their while is over, and make room.
    if (now - m_lastSweep >= kWhile) {
        m_lastSweep = now;
        for (auto entry = m_kinds.begin(); entry != m_kinds.end();) {
            if (now - entry->second.since < kWhile) {
                ++entry;
                continue;
            }
            summarise(entry->second, verdict.summaries);
            entry = m_kinds.erase(entry);
        }
    }

    uint64_t key = kindOf(tag, line);
    // Only new kinds are diverted when the table is full; known ones keep their own counters. The
    // shared entry can add one to the limit.
    if (!m_kinds.contains(key) && m_kinds.size() >= kMostKinds)
        key = kOtherKinds;
    Kind& kind = m_kinds.try_emplace(key, Kind{.since = now}).first->second;
    // The sweep can miss this kind: begun at second 3, it is kept by a sweep at 10, yet is over
    // when a line comes at 14.
    if (now - kind.since >= kWhile) {
        summarise(kind, verdict.summaries);
        kind = Kind{.since = now};
    }
    if (kind.written < kLinesPerWhile) {
        ++kind.written;
        verdict.write = true;
    } else {
        ++kind.leftOut;
        // Overwritten each time, so the summary shows the latest omitted line, cut to the sample
        // length.
        kind.sample.assign(line.substr(0, kSampleLength));
    }
    return verdict;
}

/// Digits, and numbers in hexadecimal, such as an SSRC or an address, are what varies within a kind.
uint64_t CLogThrottle::kindOf(std::string_view tag, std::string_view line)
{
    std::string shape(tag);
    shape += '|';
    const std::string_view head = line.substr(0, kShapeLength);
    for (size_t at = 0; at < head.size();) {
        const auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
        if (!isWordChar(head[at])) {
            shape += head[at++];
            continue;
        }
        size_t end = at;
        while (end < head.size() && isWordChar(head[end]))
            ++end;
        std::string_view word = head.substr(at, end - at);
        at = end;
        const std::string_view digits = word.starts_with("0x") ? word.substr(2) : word;
        const bool isHex = !digits.empty() && std::ranges::all_of(digits, [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        });
        // At least one digit is required, so "0x1f" and "80" vanish while plain words such as
        // "face" stay. Other words lose only their digits: "track12" becomes "track".
        if (isHex &&
            std::ranges::any_of(digits, [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
            continue;
        for (const char c : word) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                shape += c;
        }
    }
    const uint64_t key = std::hash<std::string>{}(shape);
    // Zero is reserved for the shared entry, so a shape that hashes to it moves to 1.
    return key == kOtherKinds ? key + 1 : key;
}

void CLogThrottle::summarise(Kind& kind, std::vector<std::string>& summaries) const
{
    if (kind.leftOut == 0)
        return;
    std::string sample = kind.sample;
    // The sample's own line end goes, because the summary adds one.
    while (!sample.empty() && (sample.back() == '\n' || sample.back() == '\r'))
        sample.pop_back();
    summaries.push_back(std::to_string(kind.leftOut) + " more lines like this one were left out: " + sample + "\r\n");
    kind.leftOut = 0;
}

} // namespace Zarvo::QMCommon
