/*
 * Runs the zv-play program as a separate process and judges it by its exit code, its output, the
 * files it leaves and its peak memory. Each command line names a temporary folder to work in, then
 * the environment that leads to a simulated cloud, then the program and its arguments. The tests
 * against hostile peers start all their programs first and then wait for one after another, so
 * every time limit there is measured from one common start.
 */
#include "Kit.h"
#include "support/CameraProcess.h"
#include "support/HostileHttp.h"
#include "support/HostileStreams.h"
#include "support/Sound.h"

#include <filesystem>
#include <list>

namespace Zarvo::Test {
namespace {

using testing::HasSubstr;

// The X11 code of the key. Letters and the space have their character code as key code, so both
// kinds fit in one table.
constexpr uint32_t kRightArrow = 0xFF53;

TEST(ZvPlay, ObeysItsKeys)
{
    Screen screen;
    ClipOptions clip = clipOf(1, kDeviceKey);
    // Repeats the clip so that it is still playing when the last key is pressed.
    clip.loops = 120;
    const Service service(cloudOf(clip));
    const TempDir folder;
    Process program("-C " + folder.path() + " " + service.environment() + buildPath("bin/zv-play") + " cloud 1 --mute");
    ASSERT_TRUE(program.waitForOutput("Playing.")) << program.err();

    const std::pair<uint32_t, const char*> steps[] = {
        {' ', "Paused."}, {'s', "Saved snapshot-1.jpg."}, {kRightArrow, "Seeking to"}, {'r', "Recording to record-1"}};
    // Each answer is awaited before the next key is pressed, so the keys take effect in the order
    // of the table: the snapshot is taken while paused, and the recording starts after the seek.
    for (const auto& [key, answer] : steps) {
        screen.pressKey(key);
        ASSERT_TRUE(program.waitForOutput(answer)) << program.out() << program.err();
    }
    // Quitting before anything is written would leave no recording to compare with the clip.
    ASSERT_TRUE(eventually([&] { return !readFile(folder.file("record-1.mp4")).empty(); }));
    screen.pressKey('q');

    const ProcessResult result = program.wait();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(result.out, testing::Not(HasSubstr("|"))) << "the kit's log is in the terminal";
    EXPECT_THAT(result.out, testing::Not(HasSubstr("Keys:"))) << "the keys are told to no terminal";
    EXPECT_EQ(pictureOf(folder.file("snapshot-1.jpg")).width, 320);
    EXPECT_TRUE(isExcerptOf(folder.file("record-1.mp4"), clip.video));
}

TEST(ZvPlay, TakesEveryRoadAndSaysWhatWentWrong)
{
    Screen screen;
    const SoundCard card;
    const std::vector<Bytes> frames = zvavFrames(clipOf(1));
    const ClipCamera camera(clipOf(1), kDevice);
    // As the device stores what it records.
    camera.addRecording("enc.zav", clipOf(1, kDeviceKey));
    const Service service(cloudOfZvClip(clipOf(1).video, camera.url()));
    const TempDir folder;
    folder.write("clip.zav", joined(frames));
    folder.write("noise", noise(20000));
    // The frames are those of the clip that plays, but a length they state is the largest that 32
    // bits hold.
    folder.write("claims.zav", joined(claimingLength(frames, 0xFFFFFFFF)));
    // A local file of the same name as the camera's recording. The name plays with "playback",
    // where the camera serves it, and is refused with "file", where the program reads it by
    // itself.
    outputOf(buildPath("bin/zv-clip") + " --device " + kDevice + " --video " + videoFixture(clipOf(1).video) + " " +
             folder.file("enc.zav"));

    // Arguments, exit code and a text to look for. Code 1 is a road that failed and 2 a command
    // line that cannot be used. The options in the arguments win over the environment: "live"
    // alone plays, and the same with another port or device fails.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"--help", 0, "download"},
        {"live --seconds 0.1", 0, "Playing."},
        {"playback --name a.zav --seconds 0.1", 0, "Playing."},
        {"playback --name enc.zav --seconds 0.1", 0, "Playing."},
        {"playback --from 1715800000 --to 1716100000 --seconds 0.1", 0, "Playing."},
        {"file clip.zav --snapshot a.jpg", 0, "Saved a.jpg."},
        {"talk --seconds 0.1", 0, "Talking."},
        {"file noise", 1, "cannot be played"},
        {"file claims.zav", 1, "cannot be played"},
        {"file enc.zav", 1, "an encrypted recording plays only from the cloud, or from its device"},
        {"live --port 1", 1, "the cloud service cannot be reached: check --host and --port"},
        {"live --ca /etc/ssl/certs/ca-certificates.crt", 1, "the cloud service's certificate is not trusted"},
        {"live --device WRONG", 1, "the device cannot be reached, or it refused the stream"},
        {"playback --name missing.zav", 1, "the device cannot be reached, or it refused the stream"},
        {"cloud 1 --device WRONG", 1, "no picture"},
        {"cloud 1 --record missing/a.mp4", 1, "cannot record"},
        {"download 1 a.mp4 --device WRONG", 1, "another device"},
        {"download 1 missing/a.mp4", 1, "cannot be written"},
        {"live --token ''", 2, "zv-play: --token and --device are required\nRun with --help"},
    };
    for (const auto& [arguments, exitCode, text] : cases) {
        const ProcessResult result =
            run("-C " + folder.path() + " " + service.environment() + buildPath("bin/zv-play ") + arguments);
        EXPECT_EQ(result.exitCode, exitCode) << arguments << ": " << result.err;
        // What went well is told on standard output and what went wrong on standard error.
        EXPECT_THAT(exitCode == 0 ? result.out : result.err, HasSubstr(text)) << arguments;
    }
}

TEST(ZvPlay, TurnsItsLogFileOverWhenItIsFull)
{
    Screen screen;
    const ClipCamera camera(clipOf(1), kDevice);
    const Service service(cloudOfZvClip(clipOf(1).video, camera.url()));
    const TempDir folder;
    // 10 << 20 is 10485760 bytes, a log of 10 MiB left by an earlier run.
    const std::string earlier(10 << 20, '.');
    folder.write("kit.log", asBytes(earlier));

    const ProcessResult result = run("-C " + folder.path() + " " + service.environment() + buildPath("bin/zv-play ") +
                                     "live --seconds 3 --log kit.log");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Bytes older = readFile(folder.file("kit.log.1"));
    // The old log is moved aside whole: the renamed file begins with every earlier byte and may
    // hold a few lines more, written before the turn.
    ASSERT_GE(older.size(), earlier.size());
    EXPECT_EQ(asText(older).substr(0, earlier.size()), earlier);
    const Bytes fresh = readFile(folder.file("kit.log"));
    EXPECT_LT(fresh.size(), size_t{1} << 20);
    EXPECT_THAT(std::string(asText(fresh)), HasSubstr("|"));
}

/// zv-play on a road, in a folder of its own, against a hostile peer and a cloud of its own.
struct HostilePlay {
    // Members are destroyed from the last to the first, so the program goes before its folder and
    // before the cloud, the server and the peer it talks to. Moving it up would take these away
    // under a running program.
    std::string road;
    std::string what;
    std::unique_ptr<ScriptedRtspPeer> peer;
    std::unique_ptr<HostileServer> server;
    std::unique_ptr<Sim::Cloud> cloud;
    TempDir folder;
    std::unique_ptr<Process> program;

    // The peer or server has to listen already, because its address is part of the options. The
    // cloud comes next, as the program's environment needs its port and its certificate file.
    void start(const Sim::CloudOptions& options)
    {
        cloud = std::make_unique<Sim::Cloud>(options);
        cloud->writeCaFile(folder.file("ca.pem"));
        program = std::make_unique<Process>("-C " + folder.path() + " " +
                                            Service::environment(cloud->port(), folder.file("ca.pem")) +
                                            buildPath("bin/zv-play ") + road + " --log kit.log");
    }
};

TEST(ZvPlay, GivesUpEachStreamThatNeverMakesAPictureInBoundedMemory)
{
    // The program's own, and at most one frame in reassembly.
    constexpr long kMostMemoryKiB = mostMemoryKiB(96 << 10);
    Screen screen;
    // Declared before the plays, so it outlives the peers that are handed it.
    std::atomic<bool> done = false;
    // A list builds each play in place and never moves it when another is added.
    std::list<HostilePlay> plays;
    const auto began = std::chrono::steady_clock::now();
    for (const char* road : {"live", "playback --name a.zav"}) {
        for (const HostileStream& c : hostileStreams()) {
            // zv-play takes its streams on the RTSP connection.
            if (c.transport == StreamApp::streamClientUdp)
                continue;
            HostilePlay& play = plays.emplace_back();
            play.road = road;
            play.what = play.road + ": " + c.what;
            play.peer = std::make_unique<ScriptedRtspPeer>(hostilePeer(c, done));
            play.start({.streamUrl = play.peer->url()});
        }
    }
    for (HostilePlay& play : plays) {
        const ProcessResult result = play.program->wait();
        // All programs run at once, so the time since the common start bounds each of them,
        // however long the wait for those before it took.
        EXPECT_LT(std::chrono::steady_clock::now() - began, mostTimeToGiveUp(25s)) << play.what;
        EXPECT_EQ(result.exitCode, 1) << play.what;
        EXPECT_THAT(result.err, HasSubstr("the device cannot be reached, or it refused the stream")) << play.what;
        // The limit starts from 96 << 10 = 98304 KiB, which is 96 MiB, for each program by itself.
        EXPECT_LT(result.peakMemoryKiB, kMostMemoryKiB) << play.what;
        // A flood's lines are counted, not written.
        EXPECT_LT(readFile(play.folder.file("kit.log")).size(), size_t{1} << 20) << play.what;
    }
    // Set after the last program has ended and before the peers are destroyed.
    done = true;
}

TEST(ZvPlay, GivesUpEachCloudThatNeverSendsARecordingInBoundedMemory)
{
    Screen screen;
    // It outlives the servers that serve it.
    const std::vector<HostileRecording> recordings = hostileRecordings();
    std::list<HostilePlay> plays;
    const auto began = std::chrono::steady_clock::now();
    for (const char* road : {"cloud 1", "download 1 out.mp4"}) {
        for (const HostileRecording& c : recordings) {
            HostilePlay& play = plays.emplace_back();
            play.road = road;
            play.what = play.road + ": " + c.what;
            // The server's own address, which is known once it listens.
            auto segments = std::make_shared<Watched<std::string>>();
            // The handler keeps the recording by reference and shares ownership of the address,
            // which is still empty when the server is made. A recording without a segment handler
            // leaves requests for segments without an answer.
            play.server =
                std::make_unique<HostileServer>([&c, segments](const std::string& path, int socket, auto& ending) {
                    if (path.ends_with(".m3u8"))
                        c.playlist(segments->get(), socket, ending);
                    else if (c.segment)
                        c.segment(socket, ending);
                });
            // Has to come before start(): the program's first request for the playlist reads this
            // address.
            segments->set(play.server->url("/"));
            play.start({.playlistUrl = play.server->url("/a.m3u8")});
        }
    }
    for (HostilePlay& play : plays) {
        const ProcessResult result = play.program->wait();
        // A transfer that brings next to nothing is given up after 10 s.
        EXPECT_LT(std::chrono::steady_clock::now() - began, mostTimeToGiveUp(15s)) << play.what;
        EXPECT_EQ(result.exitCode, 1) << play.what;
        EXPECT_THAT(result.err,
                    testing::AnyOf(HasSubstr("the recording cannot be fetched"), HasSubstr("the transfer timed out")))
            << play.what;
        // The program's own, and at most the largest playlist that is read.
        EXPECT_LT(result.peakMemoryKiB, mostMemoryKiB(128 << 10)) << play.what;
        // Only the download road names this file. It may be absent or empty, but nothing of a
        // failed download may stay in it.
        const std::string out = play.folder.file("out.mp4");
        EXPECT_TRUE(!std::filesystem::exists(out) || std::filesystem::file_size(out) == 0) << play.what;
        EXPECT_LT(readFile(play.folder.file("kit.log")).size(), size_t{1} << 20) << play.what;
    }
}

} // namespace
} // namespace Zarvo::Test
