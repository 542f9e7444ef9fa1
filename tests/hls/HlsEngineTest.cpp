/*
 * Drives the HLS client through its C interface against a simulated cloud, or a raw server that
 * misbehaves, and compares the bytes and notices it gives with those expected. In the fixture,
 * serve() sets up the cloud and the addresses, start() creates the client and begins the download,
 * and the callbacks gather everything in one watched record, on which the tests wait. stop() ends
 * the client and waits for its last notice, inside which the client is destroyed. Faults are
 * injected into the cloud by a part of the request's path.
 */
#include "hls/HlsEngine.h"
#include "cloud/Cloud.h"
#include "support/Files.h"
#include "support/HostileHttp.h"
#include "support/Process.h"
#include "support/Wait.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <functional>
#include <list>
#include <map>

namespace Zarvo::HLS {
namespace {

using namespace std::chrono_literals;
using namespace Zarvo::Test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Wider than 32 bits, so a client that kept it in an int would hand back another value.
constexpr intptr_t kUserValue = 0x1234'5678'9abc;

/// Five seconds at 25 pictures a second, with a key frame every second: segments start at 0, 2 and 4 seconds.
std::vector<Bytes> clipFrames()
{
    ClipOptions options;
    options.video.frames = 125;
    return zvavFrames(options);
}

// What the client should deliver from a given frame on. The clip has 25 frames a second, so a
// start at 3 s is frame 75.
std::string bytesFrom(const std::vector<Bytes>& frames, int first)
{
    return std::string(asText(joined({frames.begin() + first, frames.end()})));
}

// The log callback is given no owner, so what it receives can only go to a global. It gathers the
// lines of all tests that run in the process.
Watched<std::string> logged;

struct Received {
    std::string data; ///< Since the start or the last successful seek.
    std::vector<HlsNotice> notices;
};

class HlsClient : public testing::Test {
protected:
    // The callbacks are plain function pointers and cannot capture the fixture, which therefore
    // travels as the owner and is cast back.
    HlsClient()
    {
        config.timeout = 60;
        config.userValue = kUserValue;
        config.owner = this;
        config.logCallback = [](int, const char* text) { logged.update([&](std::string& all) { all += text; }); };
        config.dataCallback = [](const uint8_t* data, size_t size, intptr_t userValue, void* owner) {
            EXPECT_EQ(userValue, kUserValue);
            static_cast<HlsClient*>(owner)->takeData({data, size});
        };
        config.statusCallback = [](HlsNotice notice, intptr_t userValue, void* owner) {
            EXPECT_EQ(userValue, kUserValue);
            static_cast<HlsClient*>(owner)->takeNotice(notice);
        };
    }

    // Ends a client that a failed assertion left running. After a stop() in the test itself the
    // handle is null and nothing happens.
    void TearDown() override { stop(); }

    // Each call replaces the cloud, and with it the port, the certificate and the list of
    // requests, so the addresses are taken anew. Without frames the recording is empty and the
    // test publishes its own playlist.
    void serve(const std::vector<Bytes>& frames = {}, bool tls = true)
    {
        cloud.emplace(Sim::CloudOptions{.recording = joined(frames), .tls = tls});
        cloud->writeCaFile(dir.file("ca.pem"));
        Http::setCaPath(dir.file("ca.pem"));
        playlistUrl = cloud->playlistUrl();
        prefix = cloud->authority();
    }

    void publishPlaylist(const std::string& text) { cloud->publish("/recording/index.m3u8", text); }

    // The configuration holds bare pointers into the two strings. They are taken again for each
    // client, because assigning to a string can move its characters.
    const HlsClientConfig& completeConfig()
    {
        config.m3uUrl = playlistUrl.c_str();
        config.slicePrefix = prefix.c_str();
        return config;
    }

    // Takes a client made beforehand, or creates one. The record is cleared and the handle stored
    // before the download begins, as callbacks may arrive at once and the last notice destroys the
    // client through this handle. The assertion leaves only this helper, not the test that calls
    // it.
    void start(HlsHandle made = nullptr)
    {
        received.set({});
        client = made ? made : hls_client_create(&completeConfig());
        ASSERT_EQ(hls_client_download(client), 0);
    }

    // The refresh delay is a constructor argument and has no place in the configuration, so the
    // client is made directly. release() hands it over to the fixture, which destroys it like any
    // other.
    void startLive(std::chrono::milliseconds refreshDelay)
    {
        config.mode = HlsMode::LiveViaRelay;
        auto made = std::make_unique<CHLSClient>(refreshDelay);
        ASSERT_TRUE(made->init(completeConfig()));
        start(made.release());
    }

    /// Gives all notices. The client is destroyed inside the last one, as its owners do.
    std::vector<HlsNotice> stop()
    {
        // A test that stops the client inside a callback sets the flag, and then only the wait is
        // left to do.
        if (client && !stoppedItself)
            hls_client_stop_download(client);
        // The last notice is recorded after the client has been destroyed, so once it is seen the
        // handle can be dropped.
        EXPECT_TRUE(!client || await(HLS_DOWNLOAD_ABORT));
        client = nullptr;
        return received.get().notices;
    }

    // Counts from the last time the record was cleared, and a seek does not clear the notices. The
    // end after a first seek is therefore the second one, and asking for one would return at once.
    bool await(HlsNotice notice, long count = 1)
    {
        return received.waitUntil([&](const Received& r) { return std::ranges::count(r.notices, notice) >= count; });
    }

    bool awaitData(const std::string& data)
    {
        return received.waitUntil([&](const Received& r) { return r.data == data; });
    }

    // The hook runs before the bytes are added, so it sees what had come before them: at the first
    // piece the record is still empty.
    void takeData(ByteView data)
    {
        if (onData)
            onData();
        received.update([&](Received& r) { r.data += asText(data); });
    }

    // The destruction comes before the record is updated, because stop() returns as soon as it
    // sees the notice. A successful seek clears the data in the same step that adds its notice, so
    // what follows belongs to the new position alone. The hook is not called for the last notice,
    // when the client no longer exists.
    void takeNotice(HlsNotice notice)
    {
        if (notice == HLS_DOWNLOAD_ABORT)
            hls_client_destroy(client);
        else if (onNotice)
            onNotice(notice);
        received.update([&](Received& r) {
            r.notices.push_back(notice);
            if (notice == HLS_SEEK_SUCCESS)
                r.data.clear();
        });
    }

    TempDir dir;
    std::optional<Sim::Cloud> cloud;
    std::string playlistUrl;
    std::string prefix;
    HlsClientConfig config;
    HlsHandle client = nullptr;
    bool stoppedItself = false;
    std::function<void()> onData;
    std::function<void(HlsNotice)> onNotice;
    Watched<Received> received;
};

TEST_F(HlsClient, DeliversExactlyTheRecordingThroughTheRelay)
{
    const auto frames = clipFrames();
    for (const bool tls : {true, false}) {
        serve(frames, tls);
        start();
        ASSERT_TRUE(await(HLS_DOWNLOAD_END));
        // Compared as a truth value, so that a failure does not print the whole recording.
        EXPECT_TRUE(received.get().data == bytesFrom(frames, 0));
        EXPECT_EQ(hls_client_get_duration(client), 5);
        // After the end there is nothing to pause, and a client downloads only once; later seeks
        // go on from the same download.
        EXPECT_EQ(hls_client_pause(client), -1);
        EXPECT_EQ(hls_client_download(client), -1);
        EXPECT_THAT(stop(), ElementsAre(HLS_DOWNLOAD_BEGIN, HLS_DOWNLOAD_END, HLS_DOWNLOAD_ABORT));

        // Segments at 0, 2 and 4 seconds make three requests, each fetched once.
        EXPECT_EQ(cloud->requests("/cs?path=/recording/segment-").size(), 3u);
        for (const Sim::CloudRequest& request : cloud->requests())
            EXPECT_EQ(request.range, "bytes=0-");
    }
}

TEST_F(HlsClient, PlaysAPlaylistMadeByFfmpegOfFilesOrOfByteRangesOfOne)
{
    // Three seconds at the source's 25 pictures a second are 75, and a key frame every 25 lets
    // ffmpeg cut at each second: three files, or one file with three byte ranges.
    const std::string source = fixture("-f lavfi -i testsrc=s=320x240:d=3 -c:v libx264 -g 25 -bf 0", "mp4");
    for (const std::string flags : {"", "-hls_flags single_file"}) {
        SCOPED_TRACE(flags);
        serve();
        const TempDir folder;
        outputOf(kFfmpeg + "-i " + source + " -c copy -f hls -hls_time 1 -hls_list_size 0 " + flags + " " +
                 folder.file("clip.m3u8"));
        // The names of both layouts are tried and those that ffmpeg wrote are published.
        for (const std::string name : {"clip.m3u8", "clip.ts", "clip0.ts", "clip1.ts", "clip2.ts"}) {
            if (std::filesystem::exists(folder.file(name)))
                cloud->publish("/" + name, std::string(asText(readFile(folder.file(name)))));
        }
        playlistUrl = cloud->url("/clip.m3u8");
        start();
        ASSERT_TRUE(await(HLS_DOWNLOAD_END));
        const auto pictures = pictureMd5s(folder.write("joined.ts", asBytes(received.get().data)));
        EXPECT_EQ(pictures.size(), 75u);
        EXPECT_EQ(pictures, pictureMd5s(folder.file("clip.m3u8")));
        stop();
        received.set({});
    }
}

TEST_F(HlsClient, HoldsDeliveryWhilePausedAndLosesNothing)
{
    const auto frames = clipFrames();
    const std::string whole = bytesFrom(frames, 0);
    serve(frames);
    // Pauses inside every delivery, so each resume lets through one more piece.
    onData = [&] { EXPECT_EQ(hls_client_pause(client), 0); };
    start();

    long pauses = 0;
    for (size_t seen = 0; seen < whole.size(); ++pauses) {
        ASSERT_TRUE(received.waitUntil([&](const Received& r) { return r.data.size() > seen; }));
        seen = received.get().data.size();
        // Only the first and the last pause are watched for 100 ms of silence, which keeps the
        // test short. At the last one all bytes are there, and it is the notice of the end that
        // has to be held back.
        if (pauses == 0 || seen == whole.size()) {
            const auto goesOn = [&](const Received& r) {
                return r.data.size() > seen || r.notices.back() == HLS_DOWNLOAD_END;
            };
            EXPECT_FALSE(received.waitUntil(goesOn, 100ms));
            // A paused client refuses to seek.
            EXPECT_EQ(hls_client_seek(client, 1), -1);
        }
        ASSERT_EQ(hls_client_resume(client), 0);
    }
    ASSERT_TRUE(await(HLS_DOWNLOAD_END));
    EXPECT_TRUE(received.get().data == whole);
    // The recording has three segments, so more than three pauses show that a pause also takes
    // hold within a segment.
    EXPECT_GT(pauses, 3);
    EXPECT_EQ(std::ranges::count(received.get().notices, HLS_DOWNLOAD_RESUME), pauses);
    EXPECT_EQ(hls_client_resume(client), -1);
}

TEST_F(HlsClient, LosesNothingWhenResumedBeforeThePauseTookEffect)
{
    const auto frames = clipFrames();
    serve(frames);
    // The pause is withdrawn before the callback returns, so the client never gets to act on it.
    // The piece being delivered must be neither dropped nor repeated.
    onData = [&] { EXPECT_TRUE(hls_client_pause(client) == 0 && hls_client_resume(client) == 0); };
    start();
    ASSERT_TRUE(await(HLS_DOWNLOAD_END));
    EXPECT_TRUE(received.get().data == bytesFrom(frames, 0));
}

TEST_F(HlsClient, SeeksToTheKeyFrameAtOrBeforeTheTime)
{
    const auto frames = clipFrames();
    serve(frames);
    // The key frame before 3.5 s is at 3 s, frame 75. It lies in the middle of the segment that
    // starts at 2 s, so the client has to leave out that segment's first second.
    config.seekTime = 3.5;
    start();
    long ends = 1;
    ASSERT_TRUE(await(HLS_DOWNLOAD_END));
    EXPECT_TRUE(received.get().data == bytesFrom(frames, 75));

    for (const int second : {1, 4, 0}) {
        // The client has reached its end each time and still accepts the seek, then plays to a new
        // end. Second 1 gives frame 25, second 4 frame 100 and second 0 the whole clip.
        ASSERT_EQ(hls_client_seek(client, second), 0);
        ASSERT_TRUE(await(HLS_DOWNLOAD_END, ++ends));
        EXPECT_TRUE(received.get().data == bytesFrom(frames, 25 * second)) << second;
    }

    // Past the end the recording ends as after its last segment, and a seek inside plays again.
    received.set({});
    ASSERT_EQ(hls_client_seek(client, 5), 0);
    ASSERT_TRUE(await(HLS_DOWNLOAD_END));
    EXPECT_THAT(received.get().notices, ElementsAre(HLS_SEEK_SUCCESS, HLS_DOWNLOAD_END));
    EXPECT_TRUE(received.get().data.empty());
    ASSERT_EQ(hls_client_seek(client, 4), 0);
    ASSERT_TRUE(await(HLS_DOWNLOAD_END, 2));
    EXPECT_TRUE(received.get().data == bytesFrom(frames, 100));
    EXPECT_THAT(stop(), ElementsAre(HLS_SEEK_SUCCESS, HLS_DOWNLOAD_END, HLS_SEEK_SUCCESS, HLS_DOWNLOAD_END,
                                    HLS_DOWNLOAD_ABORT));
}

TEST_F(HlsClient, PutsTheIFrameBeforeAPFrameStart)
{
    serve();
    publishPlaylist("#EXTINF:2\na\n#EXT-X-IF:100.5 2 3\n#EXTINF:2\nb\n#EXT-X-PF:103 4 1\nc\n");
    cloud->publish("/a", "..III...");
    cloud->publish("/b", "....Ppp");
    cloud->publish("/c", "rest");
    config.mode = HlsMode::RecordingDirect;
    prefix = cloud->url("/");
    // Seeks count from this time, so second 3 is 103, the time of the P frame. That frame cannot
    // be decoded alone, so "III" goes first, then b from offset 4, "Ppp", and then c.
    config.beginTime = 100;
    start();
    ASSERT_TRUE(await(HLS_DOWNLOAD_END));
    ASSERT_EQ(hls_client_seek(client, 3), 0);
    ASSERT_TRUE(await(HLS_DOWNLOAD_END, 2));
    EXPECT_EQ(received.get().data, "IIIPpprest");
}

TEST_F(HlsClient, BeginsARecordingsEveryDeliveryAndALiveStreamWithTheInitialisationSection)
{
    serve();
    // 4@2 is four bytes from offset 2, which cuts "INIT" out of the file.
    publishPlaylist("#EXT-X-MAP:URI=\"init\",BYTERANGE=\"4@2\"\n#EXTINF:2\na\n#EXTINF:2\nb\n");
    for (const auto& [name, content] :
         {std::pair{"init", "..INIT.."}, {"new", "NEW"}, {"a", "a"}, {"b", "b"}, {"c", "c"}})
        cloud->publish("/" + std::string(name), content);
    config.mode = HlsMode::RecordingDirect;
    prefix = cloud->url("/");
    start();
    ASSERT_TRUE(await(HLS_DOWNLOAD_END));
    EXPECT_EQ(received.get().data, "INITab");
    // Second 3 lies in b, which covers 2 to 4 s. A seek starts a new delivery, so the section
    // comes again before it.
    ASSERT_EQ(hls_client_seek(client, 3), 0);
    ASSERT_TRUE(await(HLS_DOWNLOAD_END, 2));
    EXPECT_EQ(received.get().data, "INITb");
    stop();

    // A live stream has it again only when it changes.
    publishPlaylist("#EXT-X-MEDIA-SEQUENCE:1\n#EXT-X-MAP:URI=\"init\"\na\nb\n");
    prefix = cloud->authority();
    startLive(10ms);
    ASSERT_TRUE(awaitData("..INIT..ab"));
    // The sequence number tells that b is the segment already delivered, so only c is added.
    publishPlaylist("#EXT-X-MEDIA-SEQUENCE:2\n#EXT-X-MAP:URI=\"init\"\nb\nc\n");
    ASSERT_TRUE(awaitData("..INIT..abc"));
    // c has been delivered, and the segment after it comes with another section, so "NEW" goes in
    // front of a.
    publishPlaylist("#EXT-X-MEDIA-SEQUENCE:3\n#EXT-X-MAP:URI=\"new\"\nc\na\n#EXT-X-ENDLIST\n");
    ASSERT_TRUE(await(HLS_DOWNLOAD_END));
    EXPECT_EQ(received.get().data, "..INIT..abcNEWa");
}

TEST_F(HlsClient, HonoursASeekThatComesWithTheFirstOrTheLastBytes)
{
    const auto frames = clipFrames();
    serve(frames);
    // So short a last segment comes in one piece, which makes the moment of the last bytes
    // certain.
    cloud->publish("/recording/segment-2.zav", "end");
    // The first two segments: 4 s of 25 frames.
    const std::string beforeLast = bytesFrom({frames.begin(), frames.begin() + 100}, 0);
    for (const size_t when : {size_t{0}, beforeLast.size()}) {
        // Seeks once, at the piece that arrives when exactly this much has come before it: nothing
        // for the first bytes, two whole segments for the last. Should the client refuse, the seek
        // is tried again when the amount matches.
        onData = [&, when, done = false]() mutable {
            if (!done && received.get().data.size() == when)
                done = hls_client_seek(client, 3) == 0;
        };
        start();
        ASSERT_TRUE(await(HLS_DOWNLOAD_END));
        EXPECT_TRUE(received.get().data == bytesFrom({frames.begin(), frames.begin() + 100}, 75) + "end");
        // There is a single end. A seek that comes with the last bytes has to be carried out
        // before the client reports that it is done.
        EXPECT_THAT(stop(), ElementsAre(HLS_DOWNLOAD_BEGIN, HLS_SEEK_SUCCESS, HLS_DOWNLOAD_END, HLS_DOWNLOAD_ABORT));
    }
}

TEST_F(HlsClient, StopsFromAnyStateWithoutReportingAFailure)
{
    serve(clipFrames());
    for (const char* stalled : {".m3u8", "segment-1"}) {
        // The requests so far are counted, so that the wait ends only when this client hangs in
        // the stalled transfer, first of the playlist and then of a segment.
        const size_t before = cloud->requests(stalled).size();
        cloud->inject(stalled, {.delay = 1h});
        start();
        ASSERT_TRUE(eventually([&] { return cloud->requests(stalled).size() > before; }));
        EXPECT_THAT(stop(), Not(testing::Contains(HLS_DOWNLOAD_FAILD)));
        cloud->clearFaults();
    }

    // A client that waits in a pause has to notice the stop as well.
    onData = [&] { hls_client_pause(client); };
    start();
    ASSERT_TRUE(received.waitUntil([](const Received& r) { return !r.data.empty(); }));
    EXPECT_THAT(stop(), ElementsAre(HLS_DOWNLOAD_BEGIN, HLS_DOWNLOAD_ABORT));

    stoppedItself = true;
    // Stops inside the first notice, on the client's own thread of callbacks. Nothing may be
    // delivered after that.
    onNotice = [&](HlsNotice) { hls_client_stop_download(client); };
    start();
    EXPECT_THAT(stop(), ElementsAre(HLS_DOWNLOAD_BEGIN, HLS_DOWNLOAD_ABORT));
    EXPECT_EQ(received.get().data, "");

    // Stopped before its download begins, it reports the abort alone, without a beginning. The
    // flag is still set, so stop() just waits.
    client = hls_client_create(&completeConfig());
    hls_client_stop_download(client);
    start(client);
    EXPECT_THAT(stop(), ElementsAre(HLS_DOWNLOAD_ABORT));
}

TEST_F(HlsClient, ReportsEachFailedTransfer)
{
    serve(clipFrames());
    const std::string secret = dir.write("secret", asBytes("secret"));
    const struct {
        const char* target;
        Sim::CloudFault fault;
        std::vector<HlsNotice> notices;
        const char* error;
    } cases[] = {
        {".m3u8", {.status = 404}, {HLS_DOWNLOAD_FAILD}, "HTTP response code said error"},
        {"segment-0", {.status = 404}, {HLS_DOWNLOAD_BEGIN, HLS_DOWNLOAD_FAILD}, "HTTP response code said error"},
        {".m3u8", {.delay = 1h}, {HLS_DOWNLOAD_TIMEOUT}, "Timeout was reached"},
        {"segment-0", {.delay = 1h}, {HLS_DOWNLOAD_BEGIN, HLS_DOWNLOAD_TIMEOUT}, "Timeout was reached"},
        {".m3u8",
         {.body = "#EXTINF:1\nfile://" + secret + "#http://"},
         {HLS_DOWNLOAD_BEGIN, HLS_DOWNLOAD_FAILD},
         "Unsupported protocol"},
        {"segment-0",
         {.status = 302, .location = "ftp://127.0.0.1:1/"},
         {HLS_DOWNLOAD_BEGIN, HLS_DOWNLOAD_FAILD},
         "Unsupported protocol"},
        // What began on HTTPS may not go on in the clear, to this host or another.
        {"segment-0",
         {.status = 302, .location = "http://" + cloud->authority() + "/cs?path=/recording/segment-0.zav"},
         {HLS_DOWNLOAD_BEGIN, HLS_DOWNLOAD_FAILD},
         "Unsupported protocol"},
        {"segment-0",
         {.status = 302, .location = "http://localhost:" + std::to_string(cloud->port()) + "/recording/segment-0.zav"},
         {HLS_DOWNLOAD_BEGIN, HLS_DOWNLOAD_FAILD},
         "Unsupported protocol"},
    };
    // Copied, because the abort is added to the expected notices below.
    for (auto c : cases) {
        // Only the cases that stall get the short limit; in the others a timeout would hide the
        // error that is looked for.
        config.timeout = c.fault.delay > 0ms ? 2 : 60;
        cloud->clearFaults();
        cloud->inject(c.target, c.fault);
        start();
        ASSERT_TRUE(await(c.notices.back())) << c.error;
        // The error has to be read before stop(), which destroys the client.
        EXPECT_THAT(hls_client_get_error(client), HasSubstr(std::string("]: ") + c.error));
        c.notices.push_back(HLS_DOWNLOAD_ABORT);
        EXPECT_EQ(stop(), c.notices);
        EXPECT_EQ(received.get().data, "");
    }
}

TEST_F(HlsClient, GivesUpAServerThatNeverSendsARecordingsWorth)
{
    constexpr auto kStallTime = 2s;
    for (const HostileRecording& c : hostileRecordings()) {
        HostileServer server([&](const std::string& path, int socket, const std::atomic<bool>& ending) {
            if (path.ends_with(".m3u8"))
                c.playlist("", socket, ending);
            else if (c.segment)
                c.segment(socket, ending);
        });
        playlistUrl = server.url("/index.m3u8");
        prefix = server.url("/");
        config.mode = HlsMode::RecordingDirect;
        // Far beyond the test's own limits, so it has to be one of the other bounds that ends the
        // transfer.
        config.timeout = 86400;
        auto made = std::make_unique<CHLSClient>(200ms, kStallTime);
        ASSERT_TRUE(made->init(completeConfig()));
        const auto began = std::chrono::steady_clock::now();
        start(made.release());
        using enum HostileRecording::Fault;
        // A stall is reported as a timeout, and a server that sends too much as a failure.
        ASSERT_TRUE(await(c.fault == Stalls ? HLS_DOWNLOAD_TIMEOUT : HLS_DOWNLOAD_FAILD)) << c.what;
        const auto took = std::chrono::steady_clock::now() - began;
        EXPECT_LT(took, mostTimeToGiveUp(kStallTime * 2 + 3s)) << c.what;
        const std::map<HostileRecording::Fault, const char*> errors = {
            {MoreThanItsDuration, "more bytes than the recording's duration can hold"},
            {Stalls, "the server sent next to nothing for 2 s"},
            {LargePlaylist, "a playlist larger than any recording's"},
            {ManySegments, "the playlist holds more segments than any recording"}};
        EXPECT_THAT(hls_client_get_error(client), HasSubstr(errors.at(c.fault))) << c.what;
        // What may have been delivered by then: for a flood the bytes that the stated duration
        // allows plus a fixed slack, otherwise no more than the server sent before it stalled.
        const size_t mostData = c.fault == MoreThanItsDuration
                                    ? CHLSClient::kSlackBytes + size_t(CHLSClient::kBytesPerSecond * c.seconds)
                                    : c.bytesBeforeStall;
        EXPECT_LE(received.get().data.size(), mostData) << c.what;
        // Ends the client while the server and the recording it refers to still exist.
        stop();
    }
}

TEST_F(HlsClient, RefusesAWrongCertificateAndLogsNoCredentials)
{
    serve(clipFrames());
    // Another cloud's certificate file, which does not vouch for the one that serves.
    Sim::Cloud().writeCaFile(dir.file("other.pem"));
    // First the right host with the wrong authority, then the right authority with a host that the
    // certificate does not name.
    const std::pair<const char*, std::string> cases[] = {{"other.pem", "127.0.0.1"}, {"ca.pem", "wrong.localhost"}};
    for (const auto& [caFile, host] : cases) {
        Http::setCaPath(dir.file(caFile));
        // The secret stands both before the host and in the query, and neither place may show in
        // the error or the log.
        playlistUrl = "https://me:hunter2@" + host + ":" + std::to_string(cloud->port()) + "/a.m3u8?token=hunter2";
        start();
        ASSERT_TRUE(await(HLS_DOWNLOAD_FAILD));
        EXPECT_THAT(hls_client_get_error(client), testing::AllOf(HasSubstr("certificate"), Not(HasSubstr("hunter2"))));
        stop();
    }
    // The connection is refused during the handshake, so no request, with its token, was sent.
    EXPECT_TRUE(cloud->requests().empty());
    // The host has to be there, which shows that these addresses were logged and that the secret
    // was left out of them.
    EXPECT_THAT(logged.get(), testing::AllOf(HasSubstr("wrong.localhost"), Not(HasSubstr("hunter2"))));
}

TEST_F(HlsClient, FollowsRedirectsAndFailsARecordingWhoseSegmentIsCutShortAtEveryTry)
{
    serve();
    publishPlaylist("#EXTINF:1\nmoved\ncut\nmoved\n");
    cloud->publish("/cut", "abcdefghij");
    cloud->publish("/elsewhere", "XYZ");
    // Each of the three tries brings two bytes, "ab", "cd" and "ef". Then the client gives up and
    // does not go on to the last segment.
    cloud->inject("cut", {.cutAfter = 2});
    cloud->inject("moved", {.status = 302, .location = "/elsewhere"});
    start();
    ASSERT_TRUE(await(HLS_DOWNLOAD_FAILD)) << hls_client_get_error(client);
    // Each try takes up where the one before was cut.
    EXPECT_EQ(received.get().data, "XYZabcdef");
    EXPECT_THAT(hls_client_get_error(client),
                testing::AllOf(HasSubstr("segment cut was cut short 3 times"), HasSubstr("partial file")));
    EXPECT_THAT(stop(), ElementsAre(HLS_DOWNLOAD_BEGIN, HLS_DOWNLOAD_FAILD, HLS_DOWNLOAD_ABORT));
}

TEST_F(HlsClient, FetchesTheRestOfASegmentThatWasCutShortOnce)
{
    serve();
    // 6@2 is bytes 2 to 7 of the file, "abcdef".
    publishPlaylist("#EXTINF:1\na\n#EXTINF:1\n#EXT-X-BYTERANGE:6@2\nranged\n#EXTINF:1\ncut\n#EXTINF:1\na\n");
    cloud->publish("/a", "A");
    cloud->publish("/ranged", "..abcdef..");
    cloud->publish("/cut", "ghijkl");
    config.mode = HlsMode::RecordingDirect;
    prefix = cloud->url("/");
    // The second server answers a range with the whole file.
    for (const bool ignoresRange : {false, true}) {
        cloud->clearFaults();
        cloud->inject("/", {.ignoresRange = ignoresRange});
        cloud->inject("/a", {});
        cloud->inject("/ranged", {});
        cloud->inject("/ranged", {.cutAfter = 2, .times = 1});
        // Cut after "ghi", the client asks for the bytes from 3 on. A server that ignores the
        // range sends "ghijkl" again, and the three bytes already delivered have to be left out.
        cloud->inject("/cut", {.cutAfter = 3, .times = 1});
        start();
        ASSERT_TRUE(await(HLS_DOWNLOAD_END)) << hls_client_get_error(client);
        EXPECT_EQ(received.get().data, "AabcdefghijklA") << ignoresRange;
        EXPECT_THAT(stop(), ElementsAre(HLS_DOWNLOAD_BEGIN, HLS_DOWNLOAD_END, HLS_DOWNLOAD_ABORT));
    }
    // One cloud serves both rounds, so each file shows its two requests twice. Cut after 2 bytes,
    // the range 2-7 goes on as 4-7; the file without a range goes on as "3-".
    std::vector<std::string> ranges;
    for (const Sim::CloudRequest& request : cloud->requests("/ranged"))
        ranges.push_back(request.range);
    for (const Sim::CloudRequest& request : cloud->requests("/cut"))
        ranges.push_back(request.range);
    EXPECT_THAT(ranges, ElementsAre("bytes=2-7", "bytes=4-7", "bytes=2-7", "bytes=4-7", "bytes=0-", "bytes=3-",
                                    "bytes=0-", "bytes=3-"));
}

TEST_F(HlsClient, DownloadsSynchronouslyAfterTellingTheDuration)
{
    serve();
    publishPlaylist("#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.5\na\n#EXTINF:2.6\nb\n");
    cloud->publish("/a", "A");
    config.sync = true;
    // In the first round b is not published yet, so the download fails after "A". It is published
    // at the end of that round, and the second delivers both.
    for (const int result : {-1, 0}) {
        received.set({});
        HlsHandle handle = hls_client_create(&completeConfig());
        // Known before the download, as the playlist is read on creation: 2.5 + 2.6 = 5.1 s, given
        // as 5.
        EXPECT_EQ(hls_client_get_duration(handle), 5);
        // Accepted, but the delivery still begins with the first segment.
        EXPECT_EQ(hls_client_seek(handle, 4), 0);
        EXPECT_EQ(hls_client_download(handle), result);
        // A synchronous client gives no notices, so no abort comes to destroy it and the test does
        // so itself.
        hls_client_destroy(handle);
        EXPECT_EQ(received.get().data, result == 0 ? "AB" : "A");
        EXPECT_TRUE(received.get().notices.empty());
        cloud->publish("/b", "B");
    }

    config.dataCallback = nullptr;
    EXPECT_EQ(hls_client_create(&config), nullptr);
}

TEST_F(HlsClient, FollowsALivePlaylistThroughFailuresToItsEnd)
{
    serve();
    // There is no segment 4, which makes the failure on the way.
    for (const std::string name : {"1", "2", "3", "5"})
        cloud->publish("/" + name, name);
    publishPlaylist("#EXT-X-MEDIA-SEQUENCE:1\n1\n2\n");
    startLive(50ms);
    ASSERT_TRUE(awaitData("12"));
    EXPECT_EQ(hls_client_seek(client, 0), -1);

    // 2 is known by its number and passed over, 3 is delivered and 4 fails. A live stream goes on
    // after that.
    publishPlaylist("#EXT-X-MEDIA-SEQUENCE:2\n2\n3\n4\n");
    ASSERT_TRUE(await(HLS_DOWNLOAD_FAILD));
    publishPlaylist("#EXT-X-MEDIA-SEQUENCE:3\n3\n4\n5\n#EXT-X-ENDLIST\n");
    ASSERT_TRUE(await(HLS_DOWNLOAD_END));
    EXPECT_EQ(received.get().data, "1235");
    // One failure in all: 4 is still listed in the next playlist, but it is not tried again.
    EXPECT_THAT(stop(), ElementsAre(HLS_DOWNLOAD_BEGIN, HLS_DOWNLOAD_FAILD, HLS_DOWNLOAD_END, HLS_DOWNLOAD_ABORT));
}

TEST_F(HlsClient, WaitsBeforeItFetchesALivePlaylistAgain)
{
    serve();
    cloud->publish("/a", "a");
    // With a refresh delay of 0, only the target duration in the playlist can hold back the next
    // fetch.
    publishPlaylist("#EXT-X-TARGETDURATION:7200\na\n");
    const auto fetchedAgain = [&](size_t count) {
        return eventually([&] { return cloud->requests(".m3u8").size() > count; }, 200ms);
    };

    startLive(0ms);
    ASSERT_TRUE(awaitData("a"));
    EXPECT_FALSE(fetchedAgain(1));
    // The long wait for the next fetch must not keep the client from answering.
    EXPECT_TRUE(hls_client_pause(client) == 0 && hls_client_resume(client) == 0 && await(HLS_DOWNLOAD_RESUME));
    stop();

    // A failed fetch brings no target duration, so here the wait comes from the refresh delay.
    cloud->inject(".m3u8", {.status = 503});
    startLive(1h);
    ASSERT_TRUE(await(HLS_DOWNLOAD_FAILD));
    // The count goes on from the first client: one fetch by each of the two.
    EXPECT_FALSE(fetchedAgain(2));
}

TEST_F(HlsClient, GivesUpALivePlaylistThatNeverChanges)
{
    serve({}, false);
    publishPlaylist("#EXT-X-MEDIA-SEQUENCE:1\n");
    startLive(0ms);
    ASSERT_TRUE(await(HLS_DOWNLOAD_FAILD));
    EXPECT_THAT(stop(), ElementsAre(HLS_DOWNLOAD_BEGIN, HLS_DOWNLOAD_FAILD, HLS_DOWNLOAD_ABORT));
    // The first fetch, and 101 more that found nothing new before the client gave up.
    EXPECT_EQ(cloud->requests(".m3u8").size(), 1u + 101);
}

} // namespace
} // namespace Zarvo::HLS
