// What the tests of libzavirezer.so share. They reach the kit as an application does, through its public headers.
#pragma once

#include "cloud/Cloud.h"
#include "support/DeviceClip.h"
#include "support/Events.h"
#include "support/Files.h"
#include "support/Screen.h"
#include "zavirezer/ZAVireZER.h"

#include <gmock/gmock.h>

#include <ctime>
#include <filesystem>
#include <sstream>

namespace Zarvo::Test {

using namespace std::chrono_literals;

inline constexpr const char* kToken = "the-secret-token";
inline const char* const kDevice = kDeviceKey.c_str();

/// A cloud that the kit's open API points at. The kit keeps the first relay that it is told of, so there can be only
/// one in a process: run the tests through ctest, or one at a time.
class Service : public Sim::Cloud {
public:
    explicit Service(Sim::CloudOptions options = {}) : Cloud(std::move(options))
    {
        static bool isFirst = true;
        if (!std::exchange(isFirst, false))
            throw std::logic_error("each end-to-end test needs a process of its own");
        writeCaFile(caFile());
        connect();
    }

    void connect() const { ZAVireZER_Api::GetInstance()->initOpenApi("127.0.0.1", port(), caFile().c_str()); }
    std::string caFile() const { return m_folder.file("ca.pem"); }

    /// The start of a command line under which zv-play finds this cloud.
    std::string environment() const { return environment(port(), caFile()); }

    /// The same for a cloud elsewhere.
    static std::string environment(int port, const std::string& caFile)
    {
        return "ZV_PORT=" + std::to_string(port) + " ZV_CA=" + caFile + " ZV_TOKEN=" + kToken +
               " ZV_DEVICE=" + kDevice + " ";
    }

    [[nodiscard]] bool waitForRequests(const std::string& pattern, size_t count = 1) const
    {
        return eventually([&] { return requests(pattern).size() >= count; });
    }

private:
    TempDir m_folder;
};

/// A player in a window of 320x240, unless told otherwise. Its events are "result CODE SOURCE", "size WIDTH HEIGHT",
/// "began", "data", "time TIME", "finished" and "bad file".
struct Player : Events, ZAVireZER_PlayerListener {
    static constexpr int kIndex = 7;

    explicit Player(Screen& screen, int left = 0, int width = 320, int height = 240)
        : window(screen, width, height, left)
    {
        init();
    }

    void init()
    {
        EXPECT_EQ(kit.initVideoPlay(kIndex, window.handle()), 0);
        kit.setPlayerListener(this);
    }

    void onPlayerResult(int index, std::string code, int source) override { hear(index, "result " + code, source); }
    void onResolutionChanged(int index, int width, int height) override { hear(index, "size", width, height); }
    void onPlayBegan(int index) override { hear(index, "began"); }
    void onReceiveData(int index, int) override { hear(index, "data"); }
    void onPlayFinished(int index) override { hear(index, "finished"); }
    void onPlayTime(int index, int time) override { hear(index, "time", time); }
    void onBadFile(int index) override { hear(index, "bad file"); }

    void hear(int index, std::string event, auto... numbers)
    {
        EXPECT_EQ(index, kIndex);
        note(std::move(event), numbers...);
    }

    // In the destructor's body, because the listener's type changes when that has run.
    ~Player() override { kit.uninitVideoPlay(); }

    ScreenWindow window;
    ZAVireZER_VideoPlay kit;
};

/// The picture in the window stays, and then moves on after `resume`.
inline void expectPauseToHold(Player& player)
{
    ASSERT_EQ(player.kit.pause(), 0);
    Picture held;
    EXPECT_TRUE(eventually([&] {
        held = player.window.pixels();
        std::this_thread::sleep_for(400ms);
        return held.rgb == player.window.pixels().rgb;
    }));
    ASSERT_EQ(player.kit.resume(), 0);
    EXPECT_TRUE(eventually([&] { return held.rgb != player.window.pixels().rgb; }));
}

/// Its events are "result CODE TYPE".
struct Talk : Events, ZAVireZER_TalkerListener {
    Talk() { kit.setTalkerListener(this); }

    ~Talk() override
    {
        kit.stopTalk();
        kit.setTalkerListener(nullptr);
    }

    void onTalkResult(std::string code, int type) override { note("result " + code, type); }

    ZAVireZER_AudioTalk& kit = *ZAVireZER_AudioTalk::GetInstance();
};

/// Its events are "data INDEX", "state INDEX CODE TYPE" and "end INDEX".
struct Downloads : Events, ZAVireZER_DownloadListener {
    Downloads() { kit.setDownloadListener(this); }
    ~Downloads() override { kit.setDownloadListener(nullptr); }

    int start(int index, const char* device = kDevice)
    {
        return kit.startDownload(index, kToken, file(index).c_str(), device, 1, 60);
    }

    std::string file(int index) const { return folder.file(std::to_string(index) + ".mp4"); }

    void onReceiveData(int index, int) override { note("data", index); }
    void onDownloadEnd(int index) override { note("end", index); }
    void onDownloadState(int index, std::string code, int type) override
    {
        note("state " + std::to_string(index) + " " + code, type);
    }

    TempDir folder;
    ZAVireZER_Download& kit = *ZAVireZER_Download::getInstance();
};

/// When a clip begins, in seconds since 1970 as the kit's playback by time counts them: the device's local time.
inline long startOf(const ClipOptions& clip)
{
    const MediaBase::ZVAVDateTime& at = clip.start;
    std::tm local{.tm_sec = at.second,
                  .tm_min = at.minute,
                  .tm_hour = at.hour,
                  .tm_mday = at.day,
                  .tm_mon = at.month - 1,
                  .tm_year = at.year - 1900,
                  .tm_isdst = -1};
    return std::mktime(&local);
}

/// A cloud with the clip as its recording.
inline Sim::CloudOptions cloudOf(const ClipOptions& clip, const std::string& streamUrl = {})
{
    return {.streamUrl = streamUrl, .recording = joined(zvavFrames(clip)), .encrypted = !clip.key.empty()};
}

/// A cloud with zv-clip's encrypted recording, which also carries the check that tells a wrong key.
inline Sim::CloudOptions cloudOfZvClip(const VideoOptions& video, const std::string& streamUrl = {})
{
    const TempDir folder;
    outputOf(buildPath("bin/zv-clip") + " --device " + kDevice + " --video " + videoFixture(video) + " " +
             folder.file("clip.zav"));
    return {.streamUrl = streamUrl, .recording = readFile(folder.file("clip.zav")), .encrypted = true};
}

/// Publishes the HLS recording that ffmpeg makes of `input` (its input and codec arguments) with `segments` (its
/// segment arguments) as the cloud's recording. The playlist names every file by its path on the cloud, as the cloud's
/// own playlists do, its initialisation section too.
inline void publishHls(Service& service, const std::string& input, const std::string& segments)
{
    const TempDir folder;
    outputOf(kFfmpeg + input + " -f hls -hls_time 1 -hls_playlist_type vod -hls_base_url /hls/ " + segments + " " +
             folder.file("part.m3u8"));
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        std::string text(asText(readFile(entry.path().string())));
        if (name == "part.m3u8") {
            for (size_t at = text.find("URI=\""); at != std::string::npos; at = text.find("URI=\"", at + 1))
                text.insert(at + 5, "/hls/");
        }
        service.publish(name == "part.m3u8" ? "/recording/index.m3u8" : "/hls/" + name, text);
    }
}

/// Plays the cloud's recording to its end, recorded into `file` from before its first frame: the playlist waits until
/// the recording has begun.
inline void recordTheWholeCloudPlay(Service& service, Player& player, const std::string& file)
{
    service.inject(".m3u8", {.delay = 1h});
    ASSERT_EQ(player.kit.playCloud(kToken, kDevice, 1), 0);
    ASSERT_TRUE(service.waitForRequests(".m3u8"));
    ASSERT_EQ(player.kit.startRecord(file.c_str()), 0);
    service.clearFaults();
    ASSERT_TRUE(player.await("finished"));
}

inline Picture lastPictureOf(const VideoOptions& video)
{
    return pictureOf(videoFixture(video), video.frames - 1);
}

/// The recording has pictures, and they are an unbroken run of the source's, which may loop.
inline testing::AssertionResult isExcerptOf(const std::string& recording, const VideoOptions& video)
{
    const auto source = pictureMd5s(videoFixture(video));
    const auto pictures = pictureMd5s(recording);
    if (pictures.empty())
        return testing::AssertionFailure() << recording << " has no pictures";
    const size_t first = std::ranges::find(source, pictures.front()) - source.begin();
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i] != source[(first + i) % source.size()])
            return testing::AssertionFailure() << "picture " << i << " of " << recording << " is out of place";
    }
    return testing::AssertionSuccess();
}

/// What ffprobe reads of a file's first video and sound streams: the pictures' times, one picture's length, the
/// seconds of sound that decode and the time of the first.
struct Timing {
    std::vector<double> pictures;
    double frameLength = 0;
    double sound = 0;
    double soundStart = 0;

    explicit Timing(const std::string& path)
        : pictures(probedNumbers(path, "-select_streams v:0 -show_entries frame=best_effort_timestamp_time"))
    {
        // A fraction, such as 30000/1001.
        double frames = 0;
        char slash = 0;
        double seconds = 1;
        std::istringstream(
            outputOf("ffprobe -v error -of csv=p=0 -select_streams v:0 -show_entries stream=r_frame_rate " + path)) >>
            frames >> slash >> seconds;
        frameLength = frames > 0 && seconds > 0 ? seconds / frames : 0;
        const auto soundRate = probedNumbers(path, "-select_streams a:0 -show_entries stream=sample_rate");
        for (const double samples : probedNumbers(path, "-select_streams a:0 -show_entries frame=nb_samples"))
            sound += samples / soundRate.at(0);
        const auto soundTimes =
            probedNumbers(path, "-select_streams a:0 -show_entries frame=best_effort_timestamp_time");
        if (!soundTimes.empty() && !pictures.empty())
            soundStart = std::ranges::min(soundTimes) - std::ranges::min(pictures);
    }

    double videoLength() const
    {
        const auto [first, last] = std::ranges::minmax(pictures);
        return last - first + frameLength;
    }
};

/// The pictures and the seconds of sound that GStreamer decodes from an MP4 of 320x240.
inline std::pair<size_t, double> decodedByGStreamer(const std::string& path)
{
    const TempDir folder;
    // A branch for sound that never comes would hold the pipeline back.
    const bool sound =
        !outputOf("ffprobe -v error -of csv=p=0 -select_streams a -show_entries stream=index " + path).empty();
    outputOf("timeout 120 gst-launch-1.0 -q filesrc location=" + path +
             " ! decodebin name=d d. ! queue ! videoconvert ! video/x-raw,format=I420 ! filesink location=" +
             folder.file("pictures") +
             (sound ? " d. ! queue ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=48000 ! "
                      "filesink location=" +
                          folder.file("sound")
                    : std::string()));
    return {std::filesystem::file_size(folder.file("pictures")) / (320 * 240 * 3 / 2),
            std::filesystem::exists(folder.file("sound"))
                ? double(std::filesystem::file_size(folder.file("sound"))) / (2 * 48000)
                : 0};
}

/// A snapshot differs from ffmpeg's picture by less than this; JPEG costs a little more than `kSamePicture`.
inline constexpr double kSameSnapshot = 4;

} // namespace Zarvo::Test
