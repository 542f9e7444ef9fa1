#pragma once

#include "netframework/MediaPacket.h"

#include <sys/uio.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace Zarvo::NetFramework {

/// The packets of one media frame, ready for a gathered write. Once complete it is shared and no longer changes.
struct CFrame {
    static constexpr int kChannels = 8;
    static constexpr int kMostImportantLevel = 1;
    static constexpr int kLeastImportantLevel = 10;

    void Put(MediaPacketPtr packet, size_t length);

    /// Whether the frame is no longer worth beginning once `laterFrames` have followed it: 10 for the least important
    /// level, 100 for the most important.
    bool isAgedOut(size_t laterFrames) const;

    std::vector<MediaPacketPtr> packets;
    std::vector<iovec> pieces;
    size_t size = 0;
    int channel = 0;
    int level = kMostImportantLevel;
    /// Whether the channel can be joined at this frame.
    bool key = false;
};

/// The complete frames that some sender has yet to pass, numbered in the order of their completion.
struct FrameWindow {
    uint64_t end() const { return first + frames.size(); }
    const std::shared_ptr<const CFrame>& at(uint64_t number) const { return frames[number - first]; }
    bool isAgedOut(uint64_t number) const { return at(number)->isAgedOut(end() - number - 1); }

    std::deque<std::shared_ptr<const CFrame>> frames;
    uint64_t first = 0;
};

} // namespace Zarvo::NetFramework
