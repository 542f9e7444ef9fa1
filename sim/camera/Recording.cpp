/*
 * Turns a file of ZVAV frames into packets on one continuous line of time, and trims and joins
 * such recordings. load() keeps each frame whole, with its framing, and builds its time in
 * milliseconds from the differences of the 16-bit stamps. cut() and append() work on frames that
 * are already loaded, and append() rewrites times and offsets so that both run on from one
 * recording into the next.
 */
#include "camera/Recording.h"

#include "camera/Clip.h"
#include "infra/File.h"
#include "streamsvr/packetisation/FrameKind.h"

#include <algorithm>

namespace Zarvo::Sim {
namespace {

using namespace MediaBase;
using Infra::CTime;

constexpr int kFrameMs = 1000 / kFrameRate;
// A larger step in either direction counts as a break in the recording, and one frame's length
// takes its place.
constexpr int kMaxStepMs = 5000;
/// Leaves room for a frame that is stamped a little before the first.
constexpr int64_t kFirstTimeMs = kMaxStepMs;

int kindOf(ZVAVFrameType type)
{
    using namespace StreamSvr::FrameKind;
    switch (type) {
    case ZVAVFrameType::IFrame:
        return kKey;
    case ZVAVFrameType::PFrame:
        return kPredicted;
    case ZVAVFrameType::BFrame:
        return kBidirectional;
    case ZVAVFrameType::Jpeg:
        return kJpeg;
    case ZVAVFrameType::Audio:
        return kAudio;
    default:
        return kData;
    }
}

CTime timeOf(const ZVAVFrameHeader& header)
{
    const auto at = ZVAVDateTime::unpack(header.dateTime);
    return {at.year, at.month, at.day, at.hour, at.minute, at.second};
}

} // namespace

bool RecordedFrame::isKey() const
{
    return StreamSvr::FrameKind::isKeyPicture(packet.frame_type());
}

Recording Recording::load(const std::string& path)
{
    Infra::CFile file;
    const ByteView content = file.load(path);
    Recording recording;
    auto& frames = recording.m_frames;
    int64_t timeMs = kFirstTimeMs;
    int64_t secondBeganMs = timeMs;
    uint16_t lastStamp = 0;
    for (size_t offset = 0; const auto parsed = parseZVAVFrame(content.subspan(offset));) {
        const ZVAVFrameHeader& header = parsed->header;
        RecordedFrame frame{Stream::CMediaFrame(header.totalLength), timeOf(header), static_cast<int64_t>(offset)};
        if (!frame.packet.valid())
            break;
        // The stamps wrap, and audio may run a little behind the video.
        const auto stepMs = static_cast<int16_t>(header.timestamp - std::exchange(lastStamp, header.timestamp));
        // Through the cast to 16 bits, a stamp of 20 after 65530 gives a step of 26, not -65510.
        // The first frame has no step; its stamp only serves the next one.
        if (!frames.empty())
            timeMs += std::abs(stepMs) <= kMaxStepMs ? stepMs : kFrameMs;
        // The frames' dates have whole seconds only, so the fraction is counted from the frame at
        // which the second changed: 240 ms after it gives 0.24.
        if (!frames.empty() && frame.time > frames.back().time)
            secondBeganMs = timeMs;

        std::ranges::copy(content.subspan(offset, header.totalLength), frame.packet.data());
        frame.packet.setFrameType(kindOf(header.type));
        frame.packet.setSequence(static_cast<int>(header.sequence));
        frame.packet.setTimestamp(static_cast<uint64_t>(std::max<int64_t>(timeMs, 0)));
        const auto fraction = static_cast<double>(std::clamp<int64_t>(timeMs - secondBeganMs, 0, 999)) / 1000;
        frame.packet.setUtcTime(static_cast<double>(frame.time.makeTime()) + fraction);
        frames.push_back(std::move(frame));
        offset += header.totalLength;
    }
    return recording;
}

void Recording::cut(const CTime& begin, const CTime& end)
{
    const size_t first = firstFrom(begin);
    m_frames.resize(std::min(firstAfter(end), m_frames.size()));
    // The end has been cut already, so `first` may lie past it; then nothing is in the span, and
    // all frames go.
    const size_t dropped = first < m_frames.size() ? keyFrameBefore(first) : m_frames.size();
    m_frames.erase(m_frames.begin(), m_frames.begin() + static_cast<ptrdiff_t>(dropped));
}

void Recording::append(Recording later)
{
    if (later.m_frames.empty())
        return;
    // Taken before the loop, which moves the end: with the last frame at 9000 and the later part
    // starting at 5000, each later frame moves by 4000 plus kFrameMs.
    const int64_t shiftMs = m_frames.empty() ? 0 : m_frames.back().timeMs() + kFrameMs - later.m_frames[0].timeMs();
    for (RecordedFrame& frame : later.m_frames) {
        frame.packet.setTimestamp(static_cast<uint64_t>(frame.timeMs() + shiftMs));
        frame.offset = m_frames.empty() ? 0 : m_frames.back().offset + std::ssize(m_frames.back().packet.view());
        m_frames.push_back(std::move(frame));
    }
}

size_t Recording::keyFrameBefore(size_t index) const
{
    // Counts down from `index` itself to 0. Without a key frame there, the index comes back
    // unchanged.
    for (size_t key = index + 1; key-- > 0;) {
        if (m_frames[key].isKey())
            return key;
    }
    return index;
}

size_t Recording::firstFrom(const CTime& time) const
{
    const auto found = std::ranges::find_if(m_frames, [&](const RecordedFrame& frame) { return frame.time >= time; });
    return static_cast<size_t>(found - m_frames.begin());
}

} // namespace Zarvo::Sim
