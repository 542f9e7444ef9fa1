/*
 * Cuts a run of frames into segments and writes the HLS playlist that lists them. One pass parses
 * each frame, lets a picture advance the clock and perhaps open a segment or add a position tag,
 * and then appends the frame's bytes. Durations are worked out only after that pass, because a
 * segment ends where the next one starts. The first segment's tags also tell whether a key frame
 * has been seen.
 */
#include "cloud/HlsRecording.h"

#include "infra/Text.h"
#include "mediabase/Zvav.h"

#include <stdexcept>

namespace Zarvo::Sim {

namespace {

using MediaBase::ZVAVFrameHeader;

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kSegmentMs = 2000;
constexpr uint8_t kRestartablePFrame = 1;

/// Unrolls the pictures' 16-bit timestamps into milliseconds from the first picture.
class PictureClock {
public:
    // The first picture gives 0. A step from 65520 to 24 counts as 40 ms forward, and one from 80
    // to 40 as 40 ms back. Steps must stay below 32768 ms to be told apart.
    int64_t advance(uint16_t timestamp)
    {
        // Signed, because B-frames step back.
        m_now += static_cast<int16_t>(timestamp - m_lastTimestamp.value_or(timestamp));
        m_lastTimestamp = timestamp;
        // Only a picture later than all before it sets the interval, so B-frames that step back
        // don't disturb the end.
        if (m_now > m_latest) {
            m_interval = m_now - m_latest;
            m_latest = m_now;
        }
        return m_now;
    }

    /// When the last picture has been shown.
    int64_t end() const { return m_latest + m_interval; }

private:
    std::optional<uint16_t> m_lastTimestamp;
    int64_t m_now = 0;
    int64_t m_latest = 0;
    // Stands until a second, later picture comes, so a recording of one picture still has a
    // duration.
    int64_t m_interval = 40;
};

struct Segment {
    int64_t startMs = 0;
    std::string bytes = {};
    std::string positionTags = {};
};

// Needs a time that is not negative: 2040 gives "2.040". Position tags clamp theirs to 0 first.
std::string seconds(int64_t ms)
{
    return Infra::formatString("%ld.%03ld", ms / kMsPerSecond, ms % kMsPerSecond);
}

std::string positionTag(const char* tag, int64_t timeMs, size_t offset, size_t length)
{
    return Infra::formatString("%s:%s %zu %zu\n", tag, seconds(std::max<int64_t>(timeMs, 0)).c_str(), offset, length);
}

// Must run before the frame's bytes are appended, as the segment's size is then the frame's
// offset.
void addPicture(std::vector<Segment>& segments, const ZVAVFrameHeader& header, int64_t timeMs)
{
    const bool isFirstKey = header.isKeyPicture() && segments.front().positionTags.empty();
    // With 300 bytes ahead of a key frame of 5000, the tag covers 5300 bytes from offset 0.
    if (isFirstKey) {
        // Playing from the start begins at this tag, so it takes in whatever precedes the frame.
        segments.front().positionTags =
            positionTag("#EXT-X-IF", 0, 0, segments.front().bytes.size() + header.totalLength);
        return;
    }
    // Key frames at 0, 1000, 2000, 3000 and 4500 ms open new segments at 2000 and 4500.
    if (header.isKeyPicture() && timeMs - segments.back().startMs >= kSegmentMs)
        segments.push_back({timeMs});

    // Before the first key frame there is nothing that such a P-frame could build on, so it gets
    // no tag.
    const bool isRestartable = header.type == MediaBase::ZVAVFrameType::PFrame &&
                               header.subtype == kRestartablePFrame && !segments.front().positionTags.empty();
    Segment& segment = segments.back();
    if ((header.isKeyPicture() || isRestartable) && timeMs > 0) {
        const char* tag = isRestartable ? "#EXT-X-PF" : "#EXT-X-IF";
        segment.positionTags += positionTag(tag, timeMs, segment.bytes.size(), header.totalLength);
    }
}

std::map<std::string, std::string> filesOf(std::vector<Segment> segments, int64_t endMs, bool byteRanges)
{
    std::map<std::string, std::string> files;
    std::string entries;
    int64_t longestMs = 0;
    const std::string whole = "/recording/all.zav";
    for (size_t i = 0; i < segments.size(); ++i) {
        // The last segment has no successor and runs to the end of the last picture.
        const int64_t durationMs = (i + 1 < segments.size() ? segments[i + 1].startMs : endMs) - segments[i].startMs;
        longestMs = std::max(longestMs, durationMs);
        entries += "#EXTINF:" + seconds(durationMs) + ",\n";
        if (byteRanges) {
            // The offset is the file's size so far, so it is read before the bytes are added.
            // Segments of 1000, 800 and 600 bytes give "1000@0", "800" and "600@1800".
            entries += "#EXT-X-BYTERANGE:" + std::to_string(segments[i].bytes.size()) +
                       (i % 2 == 0 ? "@" + std::to_string(files[whole].size()) : "") + "\n" + whole + "\n";
            files[whole] += segments[i].bytes;
        } else {
            const std::string path = "/recording/segment-" + std::to_string(i) + ".zav";
            entries += path + "\n";
            files[path] = std::move(segments[i].bytes);
        }
        entries += segments[i].positionTags;
    }
    // Rounded up, so that no segment outlasts it: 2040 ms gives 3, and 2000 ms gives 2.
    const int64_t targetDuration = (longestMs + kMsPerSecond - 1) / kMsPerSecond;
    files[kPlaylistPath] = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(targetDuration) +
                           "\n#EXT-X-MEDIA-SEQUENCE:0\n" + entries + "#EXT-X-ENDLIST\n";
    return files;
}

} // namespace

std::map<std::string, std::string> cutIntoHls(ByteView recording, bool byteRanges)
{
    // Starts with one segment, so frames ahead of the first key frame have a place to go.
    std::vector<Segment> segments(1);
    PictureClock clock;
    for (size_t offset = 0; offset < recording.size();) {
        const auto frame = MediaBase::parseZVAVFrame(recording.subspan(offset));
        if (!frame)
            throw std::runtime_error("the recording has no whole ZVAV frame at byte " + std::to_string(offset));
        const ZVAVFrameHeader& header = frame->header;
        // Other frames don't move the clock; they join whichever segment is open.
        if (header.isVideo())
            addPicture(segments, header, clock.advance(header.timestamp));
        segments.back().bytes += asText(recording.subspan(offset, header.totalLength));
        offset += header.totalLength;
    }
    if (segments.front().positionTags.empty())
        throw std::runtime_error("the recording has no key frame");
    return filesOf(std::move(segments), clock.end(), byteRanges);
}

} // namespace Zarvo::Sim
