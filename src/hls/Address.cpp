#include "hls/Address.h"

#include <algorithm>

namespace Zarvo::HLS {

namespace {

constexpr size_t kMaxPrefixLength = 510;

std::vector<std::string> nonEmptyPieces(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    while (!text.empty()) {
        const std::string_view piece = text.substr(0, text.find(separator));
        if (!piece.empty())
            pieces.emplace_back(piece);
        // The last piece has no separator after it, and remove_prefix must not take more than is
        // left.
        text.remove_prefix(std::min(piece.size() + 1, text.size()));
    }
    return pieces;
}

std::string relayPrefix(std::string_view m3uUrl, std::string_view relay)
{
    const std::vector<std::string> pieces = nonEmptyPieces(relay, ':');
    if (pieces.size() == 1)
        return "http://" + pieces[0] + ":80/cs?path=";
    if (pieces.size() == 2)
        return (m3uUrl.starts_with("https") ? "https://" : "http://") + pieces[0] + ":" + pieces[1] + "/cs?path=";
    return {};
}

} // namespace

std::string ByteRange::text() const
{
    return std::to_string(first) + "-" + (last ? std::to_string(*last) : "");
}

std::string makeUrlPrefix(HlsMode mode, std::string_view m3uUrl, std::string_view slicePrefix)
{
    switch (mode) {
    case HlsMode::RecordingViaRelay:
    case HlsMode::LiveViaRelay:
        return relayPrefix(m3uUrl, slicePrefix).substr(0, kMaxPrefixLength);
    case HlsMode::RecordingDirect:
    case HlsMode::LiveDirect:
        return std::string(slicePrefix.substr(0, kMaxPrefixLength));
    }
    return {};
}

std::string segmentUrl(const std::string& urlPrefix, const std::string& line)
{
    // A line that begins with "https://" gets the prefix too: the relay fetches it.
    return line.find("http://") != std::string::npos ? line : urlPrefix + line;
}

ByteRange keyFrameRange(const SeekPoint& keyFrame)
{
    const int64_t offset = keyFrame.position.offset;
    // Both ends count: offset 100 with length 50 is 100-149.
    if (keyFrame.position.length > 0)
        return {offset, offset + keyFrame.position.length - 1};

    // Takes the first later position, so the positions must ascend: 100 followed by 300 gives
    // 100-299.
    for (const HlsKeyPosition& position : keyFrame.segment.keyPositions) {
        if (position.offset > offset)
            return {offset, position.offset - 1};
    }
    return {offset};
}

} // namespace Zarvo::HLS
