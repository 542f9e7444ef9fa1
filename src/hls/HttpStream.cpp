/*
 * Parses an HLS media playlist line by line into segments with start times, byte ranges and key
 * positions, then serves them through one index. For a live playlist, AddIndex() replaces the
 * segments, updateSeq() turns the media sequence numbers into an index among them, and
 * nextLiveSlice() advances both the index and the next sequence number. A recording can be read
 * with nextSlice() alone, and SeekSlice() moves the same index. The sequence numbers outlive each
 * playlist, which is how segments already handed out are recognised in the next one.
 */
#include "hls/HttpStream.h"

#include "hls/Log.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>

namespace Zarvo::HLS {

namespace {

std::string_view takeLine(std::string_view& text)
{
    std::string_view line = text.substr(0, text.find('\n'));
    // The last line may lack a newline, so the step of one past it is capped at what is left.
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

bool takeTag(std::string_view& line, std::string_view tag)
{
    if (!line.starts_with(tag))
        return false;
    line.remove_prefix(tag.size());
    return true;
}

// Not scanf, which would expect a decimal comma in some of the application's locales.
template <typename Number>
std::optional<Number> takeNumber(std::string_view& text)
{
    // from_chars accepts neither leading blanks nor a plus sign. Text of nothing else becomes
    // empty and then fails to parse.
    text.remove_prefix(std::min(text.find_first_not_of(" \t+"), text.size()));
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reads "inf" and "nan" as valid floats, and either would spoil the running start
    // times.
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return value;
}

} // namespace

bool CHttpStream::AddIndex(std::string_view text, float startTime)
{
    // Only what belongs to a single playlist is reset. The sequence numbers, target duration, end
    // flag and next index carry over.
    m_segments.clear();
    m_pendingRange.reset();
    m_initSection.reset();
    m_tooLong = false;
    float duration = 0;
    while (!text.empty()) {
        std::string_view line = takeLine(text);
        if (line == "#EXT-X-ENDLIST") {
            m_endList = true;
            HLS_LOG(INFO, "HLS find #EXT-X-ENDLIST\n\r");
            break;
        }
        if (takeTag(line, "#EXT-X-MEDIA-SEQUENCE:")) {
            const std::optional<int> sequence = takeNumber<int>(line);
            // The segments were cleared above, so a repeated playlist does not bring back those of
            // the one before.
            if (sequence && !acceptSequence(*sequence))
                return false;
        } else if (takeTag(line, "#EXT-X-TARGETDURATION:")) {
            m_targetDuration = takeNumber<int>(line).value_or(m_targetDuration);
        } else if (takeTag(line, "#EXT-X-MAP:")) {
            readInitSection(line);
        } else if (takeTag(line, "#EXTINF:")) {
            // An unreadable duration leaves the previous one in force, as does a segment without
            // its own #EXTINF.
            duration = takeNumber<float>(line).value_or(duration);
        } else if (takeTag(line, "#EXT-X-IF:")) {
            addKeyPosition(line, KeyType::IFrame);
        } else if (takeTag(line, "#EXT-X-PF:")) {
            addKeyPosition(line, KeyType::PFrame);
        } else if (takeTag(line, "#EXT-X-BYTERANGE:")) {
            // RFC 8216, 4.3.2.2: "<n>[@<o>]".
            const std::optional<int64_t> length = takeNumber<int64_t>(line);
            // Works only after the length has been taken: "500@1000" leaves "@1000", from which
            // the offset 1000 is read.
            const std::optional<int64_t> offset = takeTag(line, "@") ? takeNumber<int64_t>(line) : std::nullopt;
            if (length && *length > 0 && (!offset || *offset >= 0))
                m_pendingRange = {*length, offset};
        } else if (!line.empty() && !line.starts_with('#')) {
            // isTooLong() lets the caller tell this refusal from that of a repeated sequence,
            // since both return false.
            if (m_segments.size() == kMostSegments) {
                m_tooLong = true;
                m_segments.clear();
                return false;
            }
            addSegment(line, duration, startTime);
            // Start times are running sums: from 0, durations of 10, 10 and 8 give starts of 0, 10
            // and 20.
            startTime += duration;
        }
    }
    return true;
}

bool CHttpStream::acceptSequence(int sequence)
{
    m_lastSequence = m_currentSequence;
    m_currentSequence = sequence;
    // The first sequence number seen is where handing out begins, so a live stream starts at the
    // first segment listed.
    if (m_nextSequence == kNoSequence)
        m_nextSequence = sequence;
    if (sequence != m_lastSequence || sequence == kNoSequence)
        return true;
    HLS_LOG(INFO, "HLS  not new m3u8 file,last_seq[%d], curr_seq[%d]\n", m_lastSequence, m_currentSequence);
    return false;
}

void CHttpStream::addSegment(std::string_view uri, float duration, float startTime)
{
    HlsSegment segment{std::string(uri), duration, startTime};
    // The exchange empties the pending range, so it applies to one segment only.
    if (const auto range = std::exchange(m_pendingRange, std::nullopt)) {
        // Without an offset the sub-range begins where the one of the segment before ended.
        const HlsSegment* before = m_segments.empty() ? nullptr : &m_segments.back();
        // After a segment with length 500 at offset 1000, a range without an offset begins at
        // 1500. After one without a range it begins at 0.
        const int64_t followOn = before && before->rangeLength ? before->rangeOffset + *before->rangeLength : 0;
        segment.rangeOffset = range->second.value_or(followOn);
        segment.rangeLength = range->first;
    }
    m_segments.push_back(std::move(segment));
}

// RFC 8216, 4.3.2.5: URI="<uri>"[,BYTERANGE="<n>[@<o>]"], where a range without an offset starts the resource.
void CHttpStream::readInitSection(std::string_view attributes)
{
    const auto quoted = [attributes](std::string_view name) -> std::optional<std::string_view> {
        // A match counts only at the start or after a comma, so the tail of a longer attribute
        // name is passed over.
        for (size_t at = attributes.find(name); at != std::string_view::npos; at = attributes.find(name, at + 1)) {
            if (at != 0 && attributes[at - 1] != ',')
                continue;
            std::string_view value = attributes.substr(at + name.size());
            if (!takeTag(value, "=\""))
                return std::nullopt;
            const size_t end = value.find('"');
            return end == std::string_view::npos ? std::nullopt : std::optional(value.substr(0, end));
        }
        return std::nullopt;
    };
    const std::optional<std::string_view> uri = quoted("URI");
    if (!uri || uri->empty())
        return;
    HlsSegment section{std::string(*uri)};
    if (std::optional<std::string_view> range = quoted("BYTERANGE")) {
        const std::optional<int64_t> length = takeNumber<int64_t>(*range);
        const std::optional<int64_t> offset = takeTag(*range, "@") ? takeNumber<int64_t>(*range) : 0;
        // The offset is empty only when "@" is followed by no readable number. A bad range drops
        // the whole tag rather than taking the entire resource.
        if (!length || *length <= 0 || !offset || *offset < 0)
            return;
        section.rangeOffset = *offset;
        section.rangeLength = *length;
    }
    m_initSection = std::move(section);
}

void CHttpStream::addKeyPosition(std::string_view values, KeyType type)
{
    // Each call consumes its number, so the order of these reads is the order in the tag: "12.5
    // 3760 900" gives time 12.5, offset 3760 and length 900.
    const std::optional<float> time = takeNumber<float>(values);
    const std::optional<int> offset = takeNumber<int>(values);
    if (!time || !offset || *offset < 0 || m_segments.empty())
        return;
    const int length = takeNumber<int>(values).value_or(HlsKeyPosition::kUnknownLength);
    m_segments.back().keyPositions.push_back({*time, *offset, type, length});
}

void CHttpStream::updateSeq()
{
    // Counts the segments at the head of this playlist that were already handed out: with next 12
    // and current 10, two are skipped and the index becomes 2.
    const int64_t handedOut = m_nextSequence - m_currentSequence;
    if (handedOut < 0) {
        HLS_LOG(WARNING, "HLS playlist has moved past the next segment [%" PRId64 "]\n", handedOut);
        // The segments between have left the playlist and are lost; going on from its first one
        // also keeps the index below from being negative.
        m_nextSequence = m_currentSequence;
    } else if (handedOut >= std::ssize(m_segments) && m_currentSequence < m_lastSequence) {
        HLS_LOG(WARNING, "curr_seq[%d] should larger than last_sequence[%d]\n", m_currentSequence, m_lastSequence);
        // The numbering fell and the old position lies outside the list, so the stream is taken as
        // restarted. With last 50, next 52 and current 3, reading resumes at 3.
        m_nextSequence = m_lastSequence = m_currentSequence;
    }
    m_nextIndex = static_cast<size_t>(m_nextSequence - m_currentSequence);
}

std::optional<HlsSegment> CHttpStream::nextLiveSlice()
{
    std::optional<HlsSegment> segment = nextSlice();
    // Counts only a segment really given, so the sequence number stays in step with the index. At
    // the end of the list neither moves.
    if (segment)
        ++m_nextSequence;
    return segment;
}

std::optional<HlsSegment> CHttpStream::nextSlice()
{
    if (m_nextIndex >= m_segments.size())
        return std::nullopt;
    return m_segments[m_nextIndex++];
}

std::optional<SeekPlan> CHttpStream::SeekSlice(float time)
{
    // The end is exclusive: with segments of 0 to 10 and 10 to 20, time 10 falls in the second. A
    // time before the first start selects the first segment.
    const auto endsLater = [time](const HlsSegment& segment) { return time < segment.startTime + segment.duration; };
    const auto segment = std::ranges::find_if(m_segments, endsLater);
    if (segment == m_segments.end())
        return std::nullopt;
    const auto segmentIndex = static_cast<size_t>(segment - m_segments.begin());
    // Set before the key positions are searched, so it has moved even when no I-frame is found and
    // the result is empty.
    m_nextIndex = segmentIndex + 1;

    // Going backwards finds the last listed position not after the time. With an I-frame at 10 and
    // P-frames at 12, 14 and 16, a seek to 14.2 starts at 14 and delivers the I-frame at 10 first.
    for (size_t i = segment->keyPositions.size(); i-- > 0;) {
        const HlsKeyPosition& position = segment->keyPositions[i];
        if (position.time > time)
            continue;
        SeekPlan plan{{*segment, position}};
        if (position.type == KeyType::PFrame) {
            plan.keyFrame = findIFrameBefore(segmentIndex, i);
            if (!plan.keyFrame)
                return std::nullopt;
        }
        return plan;
    }
    // No key position lies at or before the time, so the start is offset 0 of the segment.
    return SeekPlan{{*segment, {.time = segment->startTime}}};
}

// Uses the same exclusive end as SeekSlice(), so a time exactly at the end is past it. An empty
// playlist has no end to pass.
bool CHttpStream::isPastTheEnd(float time) const
{
    return !m_segments.empty() && time >= m_segments.back().startTime + m_segments.back().duration;
}

std::optional<SeekPoint> CHttpStream::findIFrameBefore(size_t segmentIndex, size_t positionIndex) const
{
    for (size_t s = segmentIndex + 1; s-- > 0;) {
        const std::vector<HlsKeyPosition>& positions = m_segments[s].keyPositions;
        // In the starting segment only positions before the given one qualify; in earlier segments
        // the search begins at their last.
        for (size_t i = s == segmentIndex ? positionIndex : positions.size(); i-- > 0;) {
            if (positions[i].type == KeyType::IFrame)
                return SeekPoint{m_segments[s], positions[i]};
        }
    }
    return std::nullopt;
}

float CHttpStream::totalDuration() const
{
    float total = 0;
    for (const HlsSegment& segment : m_segments)
        total += segment.duration;
    return total;
}

} // namespace Zarvo::HLS
