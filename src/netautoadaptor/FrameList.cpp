/*
 * Queues the frames of a stream in two lists, one of them for priority frames, and drops by level
 * from the highest down. Frames are counted by account() as they come and go, and the drop methods
 * rely on those tallies to know how much a level can give. dropFrame() and clearLength() walk the
 * levels and leave the choice of frames to dropFromLevel(). When that finds no new start of the
 * chain in the queue, it sets m_dropLevel, and pushFrame() then turns arriving frames away until
 * one of them ends the dropping.
 */
#include "netautoadaptor/FrameList.h"

#include "netautoadaptor/Clock.h"
#include "netautoadaptor/Log.h"

#include <algorithm>

namespace Zarvo::NetAutoAdaptor {

int CFrameList::pushFrame(const FramePtr& frame)
{
    // Level and length are read once and kept, so that account() later takes off exactly what it
    // added.
    Entry entry{frame, frame->getLevel(), frame->getLength(), frame->isSideData()};
    const bool priority = entry.level == kPriorityLevel;
    if (!priority && !isNormalLevel(entry.level)) {
        NAA_STREAM_LOG(Error, "invalid frame level:%d\n", entry.level);
        return -1;
    }
    if (!priority && m_dropLevel != 0) {
        if (endsDropping(entry)) {
            // Side data gets through, but the pictures behind it still lack what they depend on.
            m_dropLevel = entry.sideData ? m_dropLevel : 0;
        } else if (!m_shield[entry.level]) {
            // A shielded level gets in without ending the dropping. With m_dropLevel 3 and no
            // ALG_LGOP_REFI, unshielded frames of level 3 and above are turned away until one of
            // level 1 or 2 arrives.
            NAA_STREAM_DETAIL(Warn, "dropLevel:%d,curLevel:%d,List:%d, Drop one frame\n", m_dropLevel, entry.level,
                              m_total.count);
            return 0;
        }
    }
    account(entry, +1);
    (priority ? m_priority : m_normal).push_back(std::move(entry));
    return 0;
}

bool CFrameList::endsDropping(const Entry& arriving) const
{
    if (arriving.level == kKeyLevel)
        return true;
    // With ALG_LGOP_REFI a lower level is not enough: below the key level, only the refresh level
    // itself ends the dropping.
    return m_flags & ALG_LGOP_REFI ? arriving.level == m_refiLevel : arriving.level < m_dropLevel;
}

int CFrameList::popFrame(FramePtr& frame)
{
    Queue& queue = m_priority.empty() ? m_normal : m_priority;
    if (queue.empty())
        return -1;
    frame = take(queue, queue.begin()).frame;
    return 0;
}

int CFrameList::front(FramePtr& frame) const
{
    if (m_normal.empty())
        return -1;
    frame = m_normal.front().frame;
    return 0;
}

uint64_t CFrameList::delay(uint64_t now) const
{
    return m_normal.empty() ? 0 : msSince(static_cast<uint64_t>(m_normal.front().frame->getTime()), now);
}

CFrameList::Tally CFrameList::tallyOf(int level) const
{
    if (level == 0)
        return m_total;
    if (level == kPriorityLevel)
        return m_priorityTally;
    return isNormalLevel(level) ? m_levels[level] : Tally{-1, -1};
}

void CFrameList::account(const Entry& entry, int sign)
{
    // The level is used as an index here, so it must be one that pushFrame() has let in.
    for (Tally* tally : {&m_total, entry.level == kPriorityLevel ? &m_priorityTally : &m_levels[entry.level]}) {
        tally->count += sign;
        tally->length += sign * entry.length;
    }
}

CFrameList::Entry CFrameList::take(Queue& queue, Queue::iterator position)
{
    Entry entry = std::move(*position);
    // Erasing from a list leaves the other iterators valid, which dropFromLevel() needs for the
    // marks it still holds.
    queue.erase(position);
    account(entry, -1);
    return entry;
}

void CFrameList::shield(int level)
{
    if (isNormalLevel(level))
        m_shield.set(level);
}

int CFrameList::setAlgorithm(int flags, int state, std::optional<int> param)
{
    m_flags = switchedFlags(m_flags, flags, state);
    if (state != kAlgorithmOn || flags != ALG_LGOP_REFI)
        return 0;
    if (!param) {
        NAA_USER_DETAIL(Error, "chn:%d, stream:%d, setAlgorithm ALG_LGOP_REFI paramLength error!\n");
        return -1;
    }
    if (*param <= kKeyLevel || *param > kLastLevel) {
        NAA_USER_DETAIL(Error, "chn:%d, stream:%d, setAlgorithm ALG_LGOP_REFI param:%d error!\n", *param);
        return -1;
    }
    m_refiLevel = *param;
    return 0;
}

/// Whether the frames behind `position` can do without those of `level` up to it.
bool CFrameList::restartsChain(Queue::const_iterator position, int level, Unit unit) const
{
    const auto isKey = [](const Entry& entry) { return entry.level == kKeyLevel && !entry.sideData; };
    // Nothing but a later key picture can replace a key frame, so the rest of the queue is
    // searched for one.
    if (level == kKeyLevel)
        return std::any_of(std::next(position), m_normal.end(), isKey);
    return isKey(*position) || (m_flags & ALG_SVC && position->level < level && !position->sideData) ||
           (m_flags & ALG_LGOP_REFI && unit == Unit::Frames && level == m_refiLevel);
}

/// Returns the amount dropped.
int CFrameList::dropFromLevel(int level, int target, Unit unit)
{
    const auto amountOf = [unit](const Entry& entry) { return unit == Unit::Frames ? 1 : entry.length; };
    std::vector<Queue::iterator> marks;
    bool restarted = false;
    int found = 0;
    // The walk goes on past the target, to reach the end of the chain and mark its newest frames.
    // For one frame of level 2 out of levels 1 2 2 1 2, without algorithms, it stops at the second
    // 1 and the third frame goes. Out of 1 2 2 it finds no restart, so the last 2 goes and
    // m_dropLevel becomes 2.
    for (auto position = m_normal.begin(); position != m_normal.end(); ++position) {
        if (position->level == level) {
            marks.push_back(position);
            found += amountOf(*position);
        }
        if (found < target)
            continue;
        restarted = restartsChain(position, level, unit);
        // For the key level, restartsChain() has already searched the rest of the queue, so
        // walking on would change nothing.
        if (restarted || level == kKeyLevel)
            break;
    }
    if (!restarted)
        m_dropLevel = level;

    // The newest go first, because no frame that stays depends on them.
    int dropped = 0;
    // The callers cap the target at what the level holds, so the marks cannot run out before it is
    // reached.
    for (; dropped < target; marks.pop_back())
        dropped += amountOf(take(m_normal, marks.back()));
    return dropped;
}

int CFrameList::dropLevelFrameByCount(int level, int frames)
{
    // One key frame is held back: with 3 of them queued and 5 asked for, the target is 2.
    const int target = isNormalLevel(level) ? std::min(count(level) - (level == kKeyLevel ? 1 : 0), frames) : 0;
    if (target <= 0)
        return 0;
    dropFromLevel(level, target, Unit::Frames);
    NAA_USER_DETAIL(Warn, "chn:%d,stream%d,level:%d, dataLen:%d,queueSize:%zu,drop:%d,dropLevel:%d\n", level,
                    m_total.length, m_normal.size(), target, m_dropLevel);
    return target;
}

int CFrameList::dropLevelFrameByLength(int level, int bytes)
{
    const int target = isNormalLevel(level) ? std::min(length(level), bytes) : 0;
    if (target <= 0)
        return 0;
    // Whole frames go, so the result may exceed the target: 700 bytes out of two frames of 600
    // drops 1200.
    const int dropped = dropFromLevel(level, target, Unit::Bytes);
    NAA_STREAM_DETAIL(Warn, "level:%d,dataLen:%d,queueSize:%zu,drop:%d,dropLevel:%d\n", level, m_total.length,
                      m_normal.size(), target, m_dropLevel);
    return dropped;
}

int CFrameList::highestLevel() const
{
    int level = kLastLevel;
    // Ends at 0 when no normal frame is queued, which keeps the callers' loops from running at
    // all.
    while (level > 0 && m_levels[level].count == 0)
        --level;
    return level;
}

int CFrameList::dropFrame(int frames)
{
    if (m_normal.size() <= 1)
        return 0;
    constexpr int kNoLevel = 255;
    int lastLevel = kNoLevel;
    int dropped = 0;
    // With two frames of level 1 and three of level 2, none shielded, a request for 4 takes all
    // three of level 2 and then one of level 1.
    for (int level = highestLevel(); level >= kKeyLevel && dropped < frames; --level) {
        if (const int fromLevel = m_shield[level] ? 0 : dropLevelFrameByCount(level, frames - dropped)) {
            dropped += fromLevel;
            lastLevel = level;
        }
    }
    NAA_USER_DETAIL(Warn, "chn:%d, stream:%d, level:%d needDrop:%d, realDrop:%d, listSize:%d\n", lastLevel, frames,
                    dropped, m_total.count);
    return dropped;
}

int CFrameList::clearLevels(int bytes, bool shielded)
{
    int dropped = 0;
    for (int level = highestLevel(); level >= kKeyLevel && dropped < bytes; --level) {
        if (m_shield[level] == shielded)
            dropped += dropLevelFrameByLength(level, bytes - dropped);
    }
    return dropped;
}

int CFrameList::clearLength(int bytes, bool dropPriority)
{
    int dropped = clearLevels(bytes, false);
    NAA_USER_DETAIL(Warn, "chn:%d, stream:%d, drop normal Frame length:%d, listSize:%d, listLen:%d B, maxLen:%d B\n",
                    dropped, m_total.count, m_total.length, m_maxDataLen);
    if (m_shield.any()) {
        // The first pass may have dropped more than was asked. The difference is then negative,
        // and clearLevels() leaves the shielded levels alone.
        dropped += clearLevels(bytes - dropped, true);
        NAA_USER_DETAIL(Warn, "chn:%d, stream:%d, drop shield Frame length:%d, listSize:%d, listLen:%d, maxLen:%d\n",
                        dropped, m_total.count, m_total.length, m_maxDataLen);
    }
    if (dropPriority) {
        while (!m_priority.empty() && dropped < bytes)
            dropped += take(m_priority, m_priority.begin()).length;
        NAA_USER_DETAIL(Warn,
                        "chn:%d, stream:%d, drop prior priority Frame count:%d, listSize:%d, listLen:%d, maxLen:%d\n",
                        dropped, m_total.count, m_total.length, m_maxDataLen);
    }
    return dropped;
}

int CFrameList::setQueue(int maxBytes)
{
    // The total includes priority frames, so these may have to go too. With 1000 bytes queued and
    // a new limit of 600, at least 400 are dropped.
    const int dropped = maxBytes < m_total.length ? clearLength(m_total.length - maxBytes, true) : 0;
    m_maxDataLen = maxBytes;
    NAA_STREAM_DETAIL(Info, "set maxDataLen:%d\n", maxBytes);
    return dropped;
}

void CFrameList::clear()
{
    m_normal.clear();
    m_priority.clear();
    // The tallies must be reset along with the lists. m_dropLevel is kept, so a chain that was
    // broken before still waits for its new start.
    m_total = m_priorityTally = {};
    m_levels = {};
    m_shield.reset();
}

void CFrameList::dump() const
{
    printHeading("-                naastat list info              \n");
    NAA_LOG(Info, " Level  Size Length(K)\n");
    for (int level = highestLevel(); level >= kKeyLevel; --level) {
        NAA_LOG(Info, "%3d[%c] %4d %7d(%d)\n", level, m_shield[level] ? 'S' : 'N', count(level), length(level),
                length(level) / 1024);
    }
    if (const auto [frames, bytes] = m_priorityTally; frames > 0)
        NAA_LOG(Info, "%6s %4d %7d(%d)\n", "Pri", frames, bytes, bytes / 1024);
}

} // namespace Zarvo::NetAutoAdaptor
