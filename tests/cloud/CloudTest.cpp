/*
 * Tests the simulated cloud at three levels: the mapping of transfer paths to camera addresses,
 * the cutting of a recording into an HLS playlist with its segments, and the running program. The
 * first two call the functions directly and compare whole strings. The last starts the built
 * program, asks it through curl over HTTPS and ends it with a signal.
 */
#include "cloud/HlsRecording.h"
#include "cloud/StreamAddress.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/ZvavClip.h"

#include <cerrno>
#include <cstring>
#include <gmock/gmock.h>

#include <cstring>

namespace Zarvo::Sim {
namespace {

using namespace Zarvo::Test;
using MediaBase::ZVAVFrameType;
using testing::EndsWith;
using testing::HasSubstr;

TEST(Cloud, MapsTransferPathsToTheCamera)
{
    // The playback times come out in local time, so the zone is pinned. POSIX signs run backwards:
    // EET-2 is two hours ahead of UTC, and 1706680800, which is 06:00 UTC, becomes 08_00_00.
    setenv("TZ", "EET-2", 1);
    tzset();
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"/real/2/1", "rtsp://u:p@h:1/cam/realmonitor?channel=2&subtype=1"},
        {"/talk/encrypt", "rtsp://u:p@h:1/cam/realmonitor?channel=1&subtype=0&encrypt=1"},
        {"/playback/2024/a.zav/encrypt", "rtsp://u:p@h:1/2024/a.zav&encrypt=1"},
        {"/playback/1/1706680800/1706684401",
         "rtsp://u:p@h:1/cam/playback?channel=1&subtype=0&starttime=2024_01_31_08_00_00&endtime=2024_01_31_09_00_01"},
        {"/real/1", std::nullopt},
        {"/playback/", std::nullopt},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(streamAddress("rtsp://u:p@h:1", path), expected);
        // A base that already names a live channel has that part replaced, so both bases give one
        // result.
        EXPECT_EQ(streamAddress("rtsp://u:p@h:1/cam/realmonitor?channel=1&subtype=0", path), expected);
    }
    // A base with a path of its own comes back as it is, without the encrypt parameter.
    EXPECT_EQ(streamAddress("rtsp://h/test", "/real/1/0/encrypt"), "rtsp://h/test");
}

TEST(Cloud, CutsARecordingAtKeyFramesAndTagsItsPositions)
{
    // Frames of 100 bytes, whose timestamps wrap.
    const MediaBase::ZVAVFrameHeader headers[] = {
        {.type = ZVAVFrameType::Audio, .timestamp = 7},
        {.type = ZVAVFrameType::IFrame, .timestamp = 65036},
        {.type = ZVAVFrameType::PFrame, .timestamp = 0},
        {.type = ZVAVFrameType::IFrame, .timestamp = 500},
        {.type = ZVAVFrameType::PFrame, .subtype = 1, .timestamp = 1500},
        {.type = ZVAVFrameType::IFrame, .timestamp = 2000},
        {.type = ZVAVFrameType::PFrame, .timestamp = 2040},
    };
    Bytes recording;
    MediaBase::ByteWriter out(recording);
    for (const auto& header : headers)
        MediaBase::writeZVAVFrame(out, header, {}, noise(68));

    auto files = cutIntoHls(recording);
    // The clock starts at the first key frame, and 65036 to 0 counts as 500 ms, so the times run
    // 0, 0.5, 1, 2 and 2.5 s. The sound ahead of that key frame belongs to its entry, hence 200
    // bytes from 0. The last segment gets 40 ms for its step and as much again for its last frame.
    EXPECT_EQ(files[kPlaylistPath], "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:3\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                    "#EXTINF:2.500,\n/recording/segment-0.zav\n"
                                    "#EXT-X-IF:0.000 0 200\n#EXT-X-IF:1.000 300 100\n#EXT-X-PF:2.000 400 100\n"
                                    "#EXTINF:0.080,\n/recording/segment-1.zav\n#EXT-X-IF:2.500 0 100\n"
                                    "#EXT-X-ENDLIST\n");
    EXPECT_EQ(files["/recording/segment-1.zav"], asText(recording).substr(500));

    // One byte less leaves the last frame incomplete, which must throw rather than yield a shorter
    // segment.
    recording.pop_back();
    EXPECT_THROW(cutIntoHls(recording), std::runtime_error);
}

TEST(Cloud, ProgramServesCurlUntilItIsEnded)
{
    const TempDir dir;
    const std::string program = buildPath("bin/zv-cloud") + " --ca-out " + dir.file("ca.pem");
    const Bytes recording = joined(zvavFrames());
    Process cloud(program + " --port 0 --recording " + dir.write("clip.zav", recording));
    ASSERT_TRUE(cloud.waitForOutput("\n")) << cloud.err();
    const std::string line = cloud.out();
    // Port 0 lets the system choose, so the real port is read from the end of the line that the
    // program prints.
    const std::string port = std::to_string(std::stoi(line.substr(line.rfind(':') + 1)));
    const auto curl = [&](const std::string& options, const std::string& path) {
        return outputOf("curl -sS --noproxy '*' -w '|%{http_code}' --cacert " + dir.file("ca.pem") + " " + options +
                        " 'https://127.0.0.1:" + port + path + "'");
    };

    const std::string ask = R"(-H 'Authorization: Bearer T' --json '{"params":{"deviceId":"D","path":"/talk"}}')";
    EXPECT_EQ(curl(ask, "/openapi/v1/DeviceInfo"), R"({"code":"0","data":{"ability":"AudioTalk,CloudStorage"}}|200)");
    EXPECT_THAT(curl(ask, "/openapi/v1/TransferStream"), HasSubstr("DeviceOffline"));
    EXPECT_THAT(curl(ask, "/openapi/v1/GenerateRecordUrlById"), HasSubstr("BadParameter"));
    EXPECT_EQ(curl(ask, "/openapi/v1/Reboot"), "|404");
    EXPECT_EQ(curl("--json {}", "/openapi/v1/DeviceInfo"), "|401");

    const std::string segment = "/cs?path=/recording/segment-0.zav";
    EXPECT_EQ(curl("-r 1-3", segment), "VAV|206");
    // An end past the file is cut back to its last byte, whereas a start past it gives 416.
    EXPECT_EQ(curl("-r 4-99999999", segment), std::string(asText(recording).substr(4)) + "|206");
    EXPECT_EQ(curl("-r 99999999-", segment), "|416");
    EXPECT_EQ(curl("-r 0-", "/cs?path=/etc/passwd"), "|404");

    // The first program still holds the port.
    const ProcessResult second = run(program + " --port " + port);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_THAT(second.err, EndsWith("cannot listen on port " + port + ": " + std::strerror(EADDRINUSE) + "\n"));

    cloud.signal(SIGTERM);
    EXPECT_EQ(cloud.wait().exitCode, 0);
}

} // namespace
} // namespace Zarvo::Sim
