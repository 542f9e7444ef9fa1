#pragma once

#include "netautoadaptor/MediaFrame.h"
#include "netautoadaptor/Records.h"

#include <bitset>
#include <list>
#include <optional>
#include <vector>

namespace Zarvo::NetAutoAdaptor {

/// The send queue of one stream. It drops the frames whose loss hurts least, from the end of their chain of dependent
/// frames; where that end has not come yet, it drops arriving frames until a new chain starts. One thread at a time.
class CFrameList {
public:
    CFrameList(int maxDataLen, const UserInfo& user) : m_user(user), m_maxDataLen(maxDataLen) {}

    /// 0, also when the frame is dropped on arrival; -1 for an invalid level.
    int pushFrame(const FramePtr& frame);
    /// Priority frames first. -1 when there is none at all.
    int popFrame(FramePtr& frame);
    /// The oldest frame that is no priority frame, or -1.
    int front(FramePtr& frame) const;
    /// How long that one has waited.
    uint64_t delay(uint64_t now) const;
    bool full(int length) const { return int64_t{m_total.length} + length >= m_maxDataLen; }

    /// Of one level, or of all for 0. -1 for an invalid level.
    int count(int level) const { return tallyOf(level).count; }
    int length(int level) const { return tallyOf(level).length; }

    /// Keeps a level from dropFrame, and from clearLength while there are others.
    void shield(int level);
    /// ALG_LGOP_REFI needs the refresh level, from 2 to 10.
    int setAlgorithm(int flags, int state, std::optional<int> param);

    // These return the bytes dropped.
    int setQueue(int maxBytes);
    int clearLength(int bytes, bool dropPriority);
    int dropLevelFrameByLength(int level, int bytes);

    // These return the frames dropped. One frame of level 1 always stays.
    int dropFrame(int frames);
    int dropLevelFrameByCount(int level, int frames);

    /// Forgets the frames and the shields.
    void clear();
    void dump() const;

private:
    struct Entry {
        FramePtr frame;
        int level;
        int length;
        bool sideData;
    };
    using Queue = std::list<Entry>;

    struct Tally {
        int count = 0;
        int length = 0;
    };

    enum class Unit { Frames, Bytes };

    Tally tallyOf(int level) const;
    void account(const Entry& entry, int sign);
    Entry take(Queue& queue, Queue::iterator position);

    bool endsDropping(const Entry& arriving) const;
    bool restartsChain(Queue::const_iterator position, int level, Unit unit) const;
    int dropFromLevel(int level, int target, Unit unit);
    int clearLevels(int bytes, bool shielded);
    int highestLevel() const;

    const UserInfo m_user;
    int m_maxDataLen;
    int m_flags = ALG_NONE;
    int m_refiLevel = 2;
    int m_dropLevel = 0; ///< The level whose chain is broken; 0 for none.
    std::bitset<kLastLevel + 1> m_shield;

    Queue m_normal;
    Queue m_priority;
    Tally m_total;
    Tally m_priorityTally;
    std::array<Tally, kLastLevel + 1> m_levels{};
};

} // namespace Zarvo::NetAutoAdaptor
