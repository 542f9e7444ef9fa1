#pragma once

#include "infra/Time.h"
#include "streamsvr/util/StreamFrame.h"

#include <string>
#include <vector>

namespace Zarvo::Sim {

struct RecordedFrame {
    Stream::CMediaFrame packet; ///< With its kind and its two times.
    Infra::CTime time;
    int64_t offset = 0; ///< In bytes from the recording's start.

    bool isKey() const;
    int64_t timeMs() const { return static_cast<int64_t>(packet.getTimestamp()); }
};

/// ZVAV frames in memory, on one line of time without the gaps between files. A plain value.
class Recording {
public:
    /// The whole frames at the start of a file; none when it cannot be read.
    static Recording load(const std::string& path);

    /// Leaves what is needed to show that span: it starts at a key frame, which may lie before `begin`.
    void cut(const Infra::CTime& begin, const Infra::CTime& end);
    void append(Recording later);

    const std::vector<RecordedFrame>& frames() const { return m_frames; }
    /// The frame that playing must start at to show the one at `index`.
    size_t keyFrameBefore(size_t index) const;
    // These answer the number of frames when there is none.
    size_t firstFrom(const Infra::CTime& time) const;
    size_t firstAfter(const Infra::CTime& time) const { return firstFrom(time + 1); }

private:
    std::vector<RecordedFrame> m_frames;
};

} // namespace Zarvo::Sim
