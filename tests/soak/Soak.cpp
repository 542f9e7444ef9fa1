// zv-soak: drives the kit's public headers against zv-camera and zv-cloud for as long as it is told, while the peers
// are killed, stalled and restarted, and fails on a hang, a failure that nobody was told of, a recording that does not
// play, or threads, descriptors or memory that keep growing.

#include "Soak.h"
#include "Files.h"
#include "Peers.h"
#include "support/DeviceClip.h"
#include "support/Screen.h"
#include "support/Sound.h"
#include "zavirezer/ZAVireZER.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <limits>
#include <optional>
#include <thread>

namespace Zarvo::Soak {

namespace {

namespace fs = std::filesystem;

constexpr const char* kToken = "soak-token";
// Slots 0 to 3 are the indexes given to the download kit, and an event with another index is a
// fault.
constexpr int kDownloadSlots = 4;
constexpr int kDownloadTimeout = 15;
constexpr int kCloudRecordingSeconds = 10;
// Also the range for seeks and time spans, which are drawn to begin inside the recording.
constexpr int kDeviceRecordingSeconds = 60;
/// A recording during which pictures were shown for this long holds a key picture, since the camera sends one every
/// second.
constexpr double kSpanWithAKeyPicture = 3;
/// Finished recordings that stay, for local files to play.
constexpr size_t kKeptRecordings = 6;

// The order counts: nameOf indexes its names by it, and the weights in startPlay are in the same
// order.
enum class Kind { Live, DeviceFile, DeviceSpan, Cloud, File, Refused };

const char* nameOf(Kind kind)
{
    constexpr std::array kNames = {"live", "device recording", "device span", "cloud recording", "file", "refused"};
    return kNames[static_cast<size_t>(kind)];
}

// Tells which peer a play needs once it has begun. Cloud and refused plays need the cloud, and a
// local file needs neither.
bool fromCamera(Kind kind)
{
    return kind == Kind::Live || kind == Kind::DeviceFile || kind == Kind::DeviceSpan;
}

/// Whether an onPlayerResult ends the play, by the table of Listeners.h.
bool endsThePlay(Kind kind, const std::string& code, int source)
{
    if (source == kZAVireZER_OpenApiSource)
        return true;
    if (kind == Kind::File)
        return source == 0 && code == "-1";
    if (kind == Kind::Cloud || kind == Kind::Refused)
        return source == 0 && code == "0";
    // The code must begin with a number here, as std::stoi throws otherwise. From source 0, "3"
    // ends the play and "4" does not.
    const int number = std::stoi(code);
    return source == 0 && (number == 1 || number == 3 || number == 5 || number == 99);
}

/// One play as the soak started it, and what the listener has heard of it since.
struct Play {
    // Plays, downloads and talks draw their ids from one counter, so a recording or an expectation
    // can tell its play from the one that took its place.
    uint64_t id = 0;
    Kind kind = Kind::Live;
    Clock::time_point started;
    // Renewed by any event, and by resume and seek; checkSilence measures from it.
    Clock::time_point lastEvent;
    Clock::time_point beganAt;
    bool began = false;
    /// It replaced a play that had not begun, so the next onPlayBegan may be that one's.
    bool beganMayBeAnother = false;
    // Set by the event that ends the play. From then on neither silence nor a peer's death is held
    // against it.
    bool over = false;
    bool paused = false;
    Clock::time_point pausedAt;
    bool reportedSilent = false;
};

struct Recording {
    std::string path;
    std::string during; ///< What played when it started.
    /// The play whose pictures go into it. None when the play had not begun: one that waits for the open API leaves
    /// the play before it on the player, and that is what the kit records until the new one replaces it.
    std::optional<uint64_t> play;
    // Set from onPlayTime events alone, and only while the play that the recording belongs to is
    // still on the player.
    std::optional<Clock::time_point> firstPicture;
    Clock::time_point lastPicture;

    // The time from the first picture to the last, so no picture and a single one both give 0.
    double pictureSpan() const
    {
        return firstPicture ? std::chrono::duration<double>(lastPicture - *firstPicture).count() : 0;
    }
};

/// A recording or a download to judge at the next quiet point.
struct Product {
    std::string path;
    std::string what;
    bool needsPictures = false;
    // Set for downloads that ran to their end, which must hold as many pictures as the cloud's
    // recording.
    std::optional<int> exactPictures;
    // For a recording too short to be sure of a key picture and for a stopped download. If the
    // file does exist, it is still judged.
    bool mayBeMissing = false;
};

struct Window;

// Turns each callback into an Event for Rig::onPlayerEvent, so that all the checks stand in one
// place. Sizes, lengths and times are dropped, since only the arrival of an event is judged.
class Listener : public ZAVireZER_PlayerListener {
public:
    explicit Listener(Window& window) : m_window(window) {}

    void onPlayerResult(int index, std::string code, int resultSource) override;
    void onResolutionChanged(int index, int width, int height) override;
    void onPlayBegan(int index) override;
    void onReceiveData(int index, int length) override;
    void onPlayFinished(int index) override;
    void onPlayTime(int index, int time) override;
    void onBadFile(int index) override;

private:
    Window& m_window;
};

// In the order of the names in onPlayerEvent, which is indexed by it.
enum class EventType { Result, Size, Began, Data, Finished, Time, BadFile };

struct Event {
    EventType type;
    int index;
    std::string code;
    int source = 0;
};

class Rig;

// One player with its screen window and what the soak knows of it. Where both mutexes are needed,
// opMutex is taken first. stateMutex is held only for short changes and never across a call to the
// kit, because the kit's callbacks take it and would otherwise block the very call that waits for
// them.
struct Window {
    Window(Rig& rig, Test::Screen& screen, int number);

    Rig& rig;
    const int number;
    Test::ScreenWindow screenWindow;
    ZAVireZER_VideoPlay kit;
    Listener listener{*this};
    // The driver's thread draws from the first generator and the listener's calls from the second,
    // so the two do not share one.
    Random random;
    Random listenerRandom;

    /// The soak's calls on this player, one at a time. A listener only tries it, so as never to wait for a thread
    /// that waits for the listener.
    std::mutex opMutex;
    // Changed under opMutex alone.
    bool open = false;
    int initCount = 0;
    int recordCount = 0;

    std::mutex stateMutex;
    // Changes with each initialisation, which lets onPlayerEvent recognise an event that belongs
    // to an earlier one.
    int index = -1;
    int previousIndex = -1;
    bool initialising = false;
    // Unlike open, which says whether the soak may call, this says whether an event is a fault,
    // and it is read by the listener under stateMutex.
    bool closed = true;
    std::optional<Play> play;
    std::optional<Recording> recording;
    std::string label() const { return "window " + std::to_string(number); }
};

struct Download {
    // The slot is taken from the start of a download until a stop succeeds or the download is
    // known to be over.
    bool busy = false;
    uint64_t id = 0;
    std::string path;
    Clock::time_point started;
    Clock::time_point lastEvent;
    // Before this point stopDownload may refuse; after it a refusal is a fault.
    bool pastOpenApi = false;
    bool over = false;
    // The whole recording arrived. A download can be over without it, after a failure.
    bool ended = false;
    bool reportedSilent = false;
    int data = 0;
};

struct Talk {
    bool running = false;
    // True while no result may come: before the first talk and after a stopTalk that returned 0.
    bool silenced = true;
    uint64_t id = 0;
    Clock::time_point started;
    bool answered = false;
    bool listening = false;
    bool over = false;
    bool reportedSilent = false;
};

/// A promise, made when a peer died, that somebody hears of it in time.
struct Expectation {
    enum class Subject { Window, Download, Talk } subject;
    int which = 0;
    uint64_t id = 0;
    // A play that had not begun also keeps the promise by beginning, so the state at the time of
    // the death is kept here.
    bool hadBegun = false;
    Clock::time_point deadline;
    std::string why;
};

struct Options {
    double minutes = 1;
    uint64_t seed = 0;
    int windows = 16;
    int quietEvery = 0; ///< 0: a quarter of the run, from 10 s to 60 s.
    std::string out;
    bool plain = false;
};

// Owns the run and its threads. Each window has a driver, and the downloads, the talk and the
// chaos with the peers have one thread each; these are the participants that park at quiet points.
// A monitor thread looks for broken promises and silence, and the thread that called run sets the
// phases and does the judging. For downloads and talk, as for windows, the mutex for operations
// comes before the one for state, and the state mutex is not held while the kit is called.
class Rig : private ZAVireZER_DownloadListener, private ZAVireZER_TalkerListener {
public:
    Rig(const Options& options, Test::Screen& screen, const std::string& folder);
    ~Rig() override;

    int run();

    void onPlayerEvent(Window& window, const Event& event);

private:
    // The drivers.
    void drive(Window& window);
    /// A participant's life: a step and a gap in milliseconds, over and over while the run runs, parked at its quiet
    /// points.
    template <class Step, class Gap>
    void takePart(const std::string& who, Step step, Gap gap);
    void act(Window& window, Random& random, bool fromListener);
    template <class Call>
    int call(const Window& window, const char* name, Call kitCall);
    void startPlay(Window& window, Random& random, bool fromListener);
    void stopPlay(Window& window, Random& random);
    void initialise(Window& window);
    void uninitialise(Window& window);
    void tryWhileClosed(Window& window, Random& random);
    void endRecording(Window& window);
    std::string localFile(Random& random);

    void downloads();
    void actOnDownload(int index, Random& random);
    void stopDownload(int index);
    void talks();
    void actOnTalk(Random& random);

    void chaos();
    void onPeerKilled(PeerKind kind);
    void noteTrouble(PeerKind kind);
    /// Whether a peer that the play depends on has been killed or stalled since a little before `since`.
    bool hadTrouble(const Play& play, Clock::time_point since) const;
    void monitor();
    void checkExpectations();
    void checkSilence();

    // The quiet points.
    /// Stops everything, measures the levels and judges the files made. Resumes the run unless it is the last.
    void quiet(const char* why, bool isLast = false);
    std::vector<std::string> participants() const;
    void settle();
    void judgeProducts();
    void judgeLevels();
    void report();

    // ZAVireZER_DownloadListener
    void onReceiveData(int index, int length) override;
    void onDownloadState(int index, std::string code, int type) override;
    void onDownloadEnd(int index) override;
    void onDownloadEvent(int index, const std::function<void(Download&)>& change);

    // ZAVireZER_TalkerListener
    void onTalkResult(std::string error, int type) override;

    const Options m_options;
    const std::string m_folder;
    // Names the device to the kit and, unless the run is plain, is the camera's key as well.
    const std::string m_deviceId = Test::kDeviceKey;
    Run m_run;
    Watchdog m_watchdog;
    std::atomic<uint64_t> m_nextId = 1;
    /// When each peer was last killed or stalled, as time since the clock's epoch.
    std::array<std::atomic<Clock::duration::rep>, 2> m_lastTrouble{};
    std::string m_mp4;
    std::string m_noise;
    long m_recordingStart = 0;
    int m_cloudPictures = 0;

    // Held by pointer, since each window's listener and driver thread keep a reference to it and
    // it must not move.
    std::vector<std::unique_ptr<Window>> m_windows;

    std::mutex m_downloadOp;
    std::mutex m_downloadState;
    std::array<Download, kDownloadSlots> m_downloads;
    ZAVireZER_Download& m_downloadKit = *ZAVireZER_Download::getInstance();

    std::mutex m_talkOp;
    std::mutex m_talkState;
    Talk m_talk;
    ZAVireZER_AudioTalk& m_talkKit = *ZAVireZER_AudioTalk::GetInstance();

    std::mutex m_expectationsMutex;
    // Filled by the chaos thread when it kills a peer, and emptied by the monitor as promises are
    // kept or broken.
    std::vector<Expectation> m_expectations;

    std::mutex m_productsMutex;
    std::vector<Product> m_products;
    // Recordings that were judged good, oldest first, which localFile may pick to play.
    std::deque<std::string> m_playable;
    int m_judged = 0;
    int m_judgedWithPictures = 0;

    struct Sample {
        double time;
        Levels levels;
        std::map<std::string, int> threads;
    };
    // One for each quiet point, in order of time. Only the thread that runs run() uses them.
    std::vector<Sample> m_samples;

    // The chaos thread starts the peers, since they end with the thread that started them.
    std::mutex m_peersMutex;
    // Serves both directions: it tells run() that the cloud's port is known, and later tells the
    // chaos thread that it may end.
    std::condition_variable m_peersReady;
    std::optional<int> m_cloudPort;
    std::string m_peersFailure;
    bool m_chaosMayEnd = false;
    std::vector<std::string> m_peerReports;
};

// Listener

void Listener::onPlayerResult(int index, std::string code, int resultSource)
{
    m_window.rig.onPlayerEvent(m_window, {EventType::Result, index, std::move(code), resultSource});
}

void Listener::onResolutionChanged(int index, int, int)
{
    m_window.rig.onPlayerEvent(m_window, {EventType::Size, index, {}});
}

void Listener::onPlayBegan(int index)
{
    m_window.rig.onPlayerEvent(m_window, {EventType::Began, index, {}});
}

void Listener::onReceiveData(int index, int)
{
    m_window.rig.onPlayerEvent(m_window, {EventType::Data, index, {}});
}

void Listener::onPlayFinished(int index)
{
    m_window.rig.onPlayerEvent(m_window, {EventType::Finished, index, {}});
}

void Listener::onPlayTime(int index, int)
{
    m_window.rig.onPlayerEvent(m_window, {EventType::Time, index, {}});
}

void Listener::onBadFile(int index)
{
    m_window.rig.onPlayerEvent(m_window, {EventType::BadFile, index, {}});
}

// Lays the windows out in rows of four, each 320 by 240: number 5 lies at 320, 240.
Window::Window(Rig& rig, Test::Screen& screen, int number)
    : rig(rig),
      number(number),
      screenWindow(screen, 320, 240, number % 4 * 320, number / 4 * 240),
      random(0),
      listenerRandom(0)
{
}

// Rig

Rig::Rig(const Options& options, Test::Screen& screen, const std::string& folder)
    : m_options(options),
      m_folder(folder),
      m_run(options.seed, options.windows + 3),
      m_watchdog(kCallBound, "seed " + std::to_string(options.seed))
{
    for (const char* sub : {"recordings", "downloads", "pictures", "camera", "log"})
        fs::create_directories(m_folder + "/" + sub);
    for (int number = 0; number < options.windows; ++number) {
        m_windows.push_back(std::make_unique<Window>(*this, screen, number));
        // Each user of chance has a number of its own: the windows from 0, their listeners from
        // 1000, then 2000 for the chaos, 3000 for the downloads and 4000 for the talk. One
        // window's choices thus do not shift another's.
        m_windows.back()->random = m_run.random(number);
        m_windows.back()->listenerRandom = m_run.random(1000 + number);
    }
}

Rig::~Rig() = default;

int Rig::run()
{
    std::fprintf(stderr, "soak: seed %llu, %.1f minutes, %d windows, %s camera, output in %s\n",
                 static_cast<unsigned long long>(m_options.seed), m_options.minutes, m_options.windows,
                 m_options.plain ? "a plain" : "an encrypting", m_folder.c_str());
    ZAVireZer_Utils::SetLogInfo(ZAVireZer_Utils::LogWarning, (m_folder + "/log/kit").c_str(), 0,
                                ZAVireZer_Utils::TwoFiles);

    // The media: a camera that loops 2 s of video with a tone and has a minute's recording, and a cloud recording.
    Test::ClipOptions deviceClip = Test::clipOf(1);
    deviceClip.alaw = Test::readFile(Test::toneFixture("alaw"));
    deviceClip.loops = kDeviceRecordingSeconds;
    Test::writeFile(m_folder + "/camera/a.zav", Test::joined(Test::zvavFrames(deviceClip)));
    // The tm fields count months from 0 and years from 1900. With -1, mktime itself finds whether
    // summer time applies, in the time zone of the process.
    std::tm start{.tm_sec = 0, .tm_hour = 10, .tm_mday = 17, .tm_mon = 4, .tm_year = 124, .tm_isdst = -1};
    m_recordingStart = std::mktime(&start);
    const Test::ClipOptions cloudClip = Test::clipOf(kCloudRecordingSeconds, m_options.plain ? "" : m_deviceId);
    // A download that ends must have this many pictures, whichever record number it asked for.
    m_cloudPictures = cloudClip.video.frames;
    Test::writeFile(m_folder + "/cloud.zav", Test::joined(Test::zvavFrames(cloudClip)));
    // Nine repeats after the first pass make ten passes of the clip, without encoding it again.
    m_mp4 = Test::fixture("-stream_loop 9 -i " + Test::fixture("-r 25 -i " + Test::videoFixture() + " -c copy", "mp4") +
                              " -c copy",
                          "mp4");
    // Bytes that are no video, for playFile to meet now and then.
    Test::writeFile(m_noise = m_folder + "/noise.mp4", Test::noise(20000));

    const PeerFiles files = {
        .video = Test::videoFixture(deviceClip.video),
        .audio = Test::toneFixture("alaw"),
        .recordings = m_folder + "/camera",
        .talkOut = m_folder + "/talk.alaw",
        .psk = m_options.plain ? "" : m_deviceId,
        .cloudRecording = m_folder + "/cloud.zav",
        .caFile = m_folder + "/ca.pem",
    };
    // Builds the peers in this thread, publishes the cloud's port, makes trouble until the run is
    // ending, and then keeps both peers up until the players have left. Only then does it read the
    // reports, and the peers end with it.
    std::thread chaosThread([&] {
        try {
            Peers peers(files);
            {
                const std::lock_guard lock(m_peersMutex);
                m_cloudPort = peers.cloudPort();
            }
            m_peersReady.notify_all();
            std::vector<std::string> reports;
            const auto runChaos = [&] {
                Random random = m_run.random(2000);
                while (m_run.phase() != Phase::Ending) {
                    if (m_run.phase() == Phase::Quiet) {
                        // Peers that run let the stops at the quiet point end in good order, so
                        // both are brought back before this thread counts as parked.
                        peers.ensureUp(PeerKind::Camera);
                        peers.ensureUp(PeerKind::Cloud);
                        m_run.park("the chaos");
                        continue;
                    }
                    // False means that the phase changed during the wait, so the loop looks at it
                    // again before doing any harm.
                    if (!m_run.sleepWhileRunning(std::chrono::milliseconds(between(random, 2000, 12000))))
                        continue;
                    const PeerKind kind = chance(random, 0.6) ? PeerKind::Camera : PeerKind::Cloud;
                    if (chance(random, 0.5)) {
                        // Noted before the kill: a failure that reaches a listener at once must
                        // already find the reason for it.
                        noteTrouble(kind);
                        peers.kill(kind);
                        m_run.count(std::string(nameOf(kind)) + " killed");
                        // The kill has waited for the process to end, so the time in which
                        // somebody must hear of it starts when the peer is really gone.
                        onPeerKilled(kind);
                        m_run.sleepWhileRunning(std::chrono::milliseconds(between(random, 300, 6000)));
                        peers.ensureUp(kind);
                    } else {
                        noteTrouble(kind);
                        peers.stall(kind);
                        m_run.count(std::string(nameOf(kind)) + " stalled");
                        // A stall makes no promise that somebody is told, since it may end before
                        // any timeout does. It only excuses failures, through noteTrouble. The
                        // sleep ends early when the phase changes, and the peer is resumed either
                        // way.
                        m_run.sleepWhileRunning(std::chrono::milliseconds(between(random, 500, 12000)));
                        peers.resume(kind);
                    }
                }
            };
            runChaos();
            // The players are still to be closed, and that should happen against peers that
            // answer.
            peers.ensureUp(PeerKind::Camera);
            peers.ensureUp(PeerKind::Cloud);
            std::unique_lock lock(m_peersMutex);
            m_peersReady.wait(lock, [&] { return m_chaosMayEnd; });
            m_peerReports = peers.reports();
        } catch (const std::exception& error) {
            const std::lock_guard lock(m_peersMutex);
            m_peersFailure = error.what();
            m_peersReady.notify_all();
            m_run.fault(std::string("the peers: ") + error.what());
            // Nothing else is in order any more.
            std::fflush(stderr);
            _exit(EXIT_FAILURE);
        }
    });
    {
        std::unique_lock lock(m_peersMutex);
        // Needs no case for failure: if the peers do not start, the other thread ends the whole
        // process.
        m_peersReady.wait(lock, [&] { return m_cloudPort.has_value(); });
    }
    // Must follow the wait above, since the port and the certificate file both come from the
    // running cloud process.
    ZAVireZER_Api::GetInstance()->initOpenApi("127.0.0.1", *m_cloudPort, files.caFile.c_str());
    m_downloadKit.setDownloadListener(this);
    m_talkKit.setTalkerListener(this);
    // Every player is open before the first driver starts.
    for (auto& window : m_windows) {
        const std::lock_guard lock(window->opMutex);
        initialise(*window);
    }

    std::vector<std::thread> threads;
    for (auto& window : m_windows)
        threads.emplace_back([this, &window] { drive(*window); });
    threads.emplace_back([this] { downloads(); });
    threads.emplace_back([this] { talks(); });
    // The monitor is no participant: it does not park, and it goes on through the quiet points and
    // the closing calls.
    std::atomic<bool> monitoring = true;
    std::thread monitorThread([&] {
        while (monitoring) {
            monitor();
            std::this_thread::sleep_for(500ms);
        }
    });

    // The run lasts as long as asked without its quiet points, and a short one takes enough of them to judge the
    // levels: a baseline after the warm-up and two more.
    auto end = Clock::now() +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_options.minutes * 60));
    // For a run of 1 minute this is 15 s; half a minute would give 7 and is raised to 10, and 10
    // minutes would give 150 and are cut to 60.
    const std::chrono::seconds quietEvery(m_options.quietEvery > 0 ? m_options.quietEvery
                                                                   : std::clamp(int(m_options.minutes * 15), 10, 60));
    auto nextQuiet = Clock::now() + quietEvery;
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::min<Clock::duration>(1s, end - Clock::now()));
        // None is begun in the last 5 s, as the final one follows directly.
        if (Clock::now() >= nextQuiet && Clock::now() + 5s < end) {
            const auto begun = Clock::now();
            quiet("a quiet point");
            // Puts back the time that the quiet point took, so one of 25 s moves the end by 25 s.
            end += Clock::now() - begun;
            nextQuiet = Clock::now() + quietEvery;
        }
    }
    quiet("the end", true);
    // The last quiet point leaves everyone parked; this change wakes them, and each loop then
    // ends.
    m_run.setPhase(Phase::Ending);
    for (auto& thread : threads)
        thread.join();

    // Leave as an application does: every player ended, and no listener call after.
    for (auto& window : m_windows) {
        const std::lock_guard lock(window->opMutex);
        uninitialise(*window);
    }
    {
        const Watchdog::Call guard(m_watchdog, "the end: stopTalk");
        m_talkKit.stopTalk();
        m_talkKit.setTalkerListener(nullptr);
    }
    for (int index = 0; index < kDownloadSlots; ++index)
        stopDownload(index);
    {
        const Watchdog::Call guard(m_watchdog, "the end: setDownloadListener");
        m_downloadKit.setDownloadListener(nullptr);
    }
    // Time for a late callback to show itself: the windows are marked closed by now, so any player
    // event is a fault.
    std::this_thread::sleep_for(1s);
    monitoring = false;
    monitorThread.join();
    {
        const std::lock_guard lock(m_peersMutex);
        // The peers go only after the last player, download and talk, so their going cannot look
        // like a failure.
        m_chaosMayEnd = true;
    }
    m_peersReady.notify_all();
    chaosThread.join();
    // Closing the players may have ended recordings and downloads after the last quiet point.
    judgeProducts();
    for (const std::string& line : m_peerReports)
        m_run.fault("a peer reported: " + line);
    judgeLevels();
    report();
    return m_run.faults().empty() ? EXIT_SUCCESS : EXIT_FAILURE;
}

// The drivers

void Rig::drive(Window& window)
{
    takePart(
        window.label(),
        [&] {
            const std::lock_guard lock(window.opMutex);
            act(window, window.random, false);
        },
        // Mostly short gaps, and now and then a long look at what plays.
        [&] {
            // Eight gaps in ten are between 50 ms and 1.5 s; the others, of 2 to 8 s, give a play
            // time to begin and show pictures.
            return chance(window.random, 0.8) ? between(window.random, 50, 1500) : between(window.random, 2000, 8000);
        });
}

template <class Step, class Gap>
void Rig::takePart(const std::string& who, Step step, Gap gap)
{
    // The phase is read before each step. A gap is cut short when the phase changes, so a
    // participant is late for a quiet point by one step at most.
    while (true) {
        const Phase phase = m_run.phase();
        if (phase == Phase::Ending)
            return;
        if (phase == Phase::Quiet) {
            m_run.park(who);
            continue;
        }
        step();
        m_run.sleepWhileRunning(std::chrono::milliseconds(gap()));
    }
}

template <class Call>
int Rig::call(const Window& window, const char* name, Call kitCall)
{
    // The guard lives until the kit's call returns, so a call that hangs is reported under the
    // window's and the function's name.
    m_run.count(name);
    const Watchdog::Call guard(m_watchdog, window.label() + ": " + name);
    return kitCall();
}

// Makes one random call on the player. The caller holds window.opMutex, whether it is the driver's
// thread or a listener that got the lock at its first try. A closed player is opened again in
// eight cases of ten, and in the others it gets a call that has to fail.
void Rig::act(Window& window, Random& random, bool fromListener)
{
    if (fromListener)
        m_run.count("calls from listeners");
    if (!window.open) {
        chance(random, 0.8) ? initialise(window) : tryWhileClosed(window, random);
        return;
    }
    ZAVireZER_VideoPlay& kit = window.kit;
    // Used for calls that must succeed on any open player, whatever it plays. Recording, snapshots
    // and sound may fail without a fault, so their results are not checked with it.
    const auto expectZero = [&](const char* name, int result) {
        if (result != 0)
            m_run.fault(window.label() + ": " + name + " gave " + std::to_string(result) + " on an open player");
    };
    const auto changePlay = [&](const std::function<void(Play&)>& change) {
        const std::lock_guard lock(window.stateMutex);
        if (window.play)
            change(*window.play);
    };
    // In the order of the weights below. They add up to 71, so a new play has 30 chances in 71 and
    // a second initialisation has 1.
    enum Op { PlayIt, Stop, Pause, Resume, Seek, StartRecord, StopRecord, Snap, Audio, Uninit, Reinit };
    static const std::discrete_distribution<int> kWeights({30, 7, 5, 5, 5, 7, 5, 2, 2, 2, 1});
    // Drawing changes a distribution, so the shared constant one is copied for each draw.
    switch (std::discrete_distribution<int>(kWeights)(random)) {
    case PlayIt:
        startPlay(window, random, fromListener);
        break;
    case Stop:
        stopPlay(window, random);
        break;
    case Pause:
        // Marked before the call, so that silence is excused from its first moment. A second pause
        // keeps the time of the first, from which hadTrouble looks back.
        changePlay([](Play& play) {
            if (!std::exchange(play.paused, true))
                play.pausedAt = Clock::now();
        });
        expectZero("pause", call(window, "pause", [&] { return kit.pause(); }));
        break;
    case Resume:
        // Here the call comes first: until it returns the play still counts as paused, and the
        // silence is then measured afresh.
        expectZero("resume", call(window, "resume", [&] { return kit.resume(); }));
        changePlay([](Play& play) {
            play.paused = false;
            play.lastEvent = Clock::now();
        });
        break;
    case Seek: {
        const long to = between(random, 0, kDeviceRecordingSeconds - 5);
        expectZero("seek", call(window, "seek", [&] { return kit.seek(to); }));
        // Counts as a resume too: the soak expects events again after a seek, even on a paused
        // play.
        changePlay([](Play& play) {
            play.paused = false;
            play.lastEvent = Clock::now();
        });
        break;
    }
    case StartRecord: {
        // Hands over a recording that is still open, which would otherwise be overwritten below
        // and never judged.
        endRecording(window);
        const std::string path = m_folder + "/recordings/" + std::to_string(window.number) + "-" +
                                 std::to_string(++window.recordCount) + ".mp4";
        if (call(window, "startRecord", [&] { return kit.startRecord(path.c_str()); }) == 0) {
            // Without a play that has surely begun, the recording gets no id. It then matches no
            // event, its span stays 0, and the file may be missing without a fault.
            const std::lock_guard lock(window.stateMutex);
            const std::optional<Play>& play = window.play;
            window.recording = Recording{
                .path = path,
                .during =
                    play ? std::string(play->paused ? "a paused " : "a ") + nameOf(play->kind) + " play" : "no play",
                .play = play && play->began && !play->beganMayBeAnother ? std::optional(play->id) : std::nullopt,
            };
        }
        break;
    }
    case StopRecord:
        call(window, "stopRecord", [&] { return kit.stopRecord(); });
        endRecording(window);
        break;
    case Snap: {
        // One name for each window, so that pictures replace one another and do not pile up.
        const std::string path = m_folder + "/pictures/" + std::to_string(window.number) + ".jpg";
        call(window, "snapShot", [&] { return kit.snapShot(path.c_str()); });
        break;
    }
    case Audio:
        chance(random, 0.5) ? call(window, "playAudio", [&] { return kit.playAudio(); })
                            : call(window, "stopAudio", [&] { return kit.stopAudio(); });
        break;
    case Uninit:
        uninitialise(window);
        break;
    case Reinit:
        // Initialises a player that is still open, with no uninitVideoPlay between.
        initialise(window);
        break;
    }
}

void Rig::startPlay(Window& window, Random& random, bool fromListener)
{
    static const std::discrete_distribution<int> kKinds({30, 12, 12, 20, 15, 3});
    const auto kind = static_cast<Kind>(std::discrete_distribution<int>(kKinds)(random));
    // Done before the new play is entered, so the recording is judged by the pictures of its own
    // play only.
    endRecording(window);
    {
        const std::lock_guard lock(window.stateMutex);
        const bool replacesAStart = window.play && !window.play->began && !window.play->over;
        // Entered before the kit is called, since events may come before the call returns. It
        // takes the place of any play before it, whose expectations are settled by the change of
        // id.
        window.play = Play{.id = m_nextId++,
                           .kind = kind,
                           .started = Clock::now(),
                           .lastEvent = Clock::now(),
                           .beganMayBeAnother = replacesAStart};
    }
    ZAVireZER_VideoPlay& kit = window.kit;
    const char* device = m_deviceId.c_str();
    int result = 0;
    switch (kind) {
    case Kind::Live:
        result = call(window, "playRtspReal", [&] { return kit.playRtspReal(kToken, device, 1, 0); });
        break;
    case Kind::DeviceFile:
        // The name under which run() wrote the minute's recording into the camera's folder.
        result = call(window, "playRtspPlaybackByFileName",
                      [&] { return kit.playRtspPlaybackByFileName(kToken, device, "a.zav"); });
        break;
    case Kind::DeviceSpan: {
        // Begins 0 to 50 s into the recording and lasts 5 to 20 s, so it may reach past the end:
        // 50 and 20 give 70 s of 60.
        const long begin = m_recordingStart + between(random, 0, kDeviceRecordingSeconds - 10);
        const long end = begin + between(random, 5, 20);
        result = call(window, "playRtspPlaybackByUtcTime",
                      [&] { return kit.playRtspPlaybackByUtcTime(kToken, device, 1, begin, end); });
        break;
    }
    case Kind::Cloud: {
        const long long record = between(random, 1, 1 << 30);
        result = call(window, "playCloud", [&] { return kit.playCloud(kToken, device, record); });
        break;
    }
    case Kind::File: {
        const std::string path = localFile(random);
        result = call(window, "playFile", [&] { return kit.playFile(path.c_str()); });
        break;
    }
    case Kind::Refused:
        result = call(window, "playCloud", [&] { return kit.playCloud("", device, 1); });
        break;
    }
    // Holds for all kinds, the refused play and the file of noise included: their failure is to
    // reach the listener, not the caller.
    if (result != 0)
        m_run.fault(window.label() + ": a play of a " + nameOf(kind) + " gave " + std::to_string(result));
    if (fromListener)
        m_run.count("plays from listeners");
}

void Rig::stopPlay(Window& window, Random& random)
{
    ZAVireZER_VideoPlay& kit = window.kit;
    using Stop = int (ZAVireZER_VideoPlay::*)();
    static constexpr std::array<std::pair<const char*, Stop>, 4> kStops = {{
        {"stopRtspReal", &ZAVireZER_VideoPlay::stopRtspReal},
        {"stopRtspPlayback", &ZAVireZER_VideoPlay::stopRtspPlayback},
        {"stopCloud", &ZAVireZER_VideoPlay::stopCloud},
        {"stopFile", &ZAVireZER_VideoPlay::stopFile},
    }};
    // Any of the four, whatever kind is playing and even if nothing is; each must give 0 on an
    // open player.
    const auto& [name, stop] = kStops[between(random, 0, kStops.size() - 1)];
    {
        // Forgotten before the stop, so events that come while it works are not judged as the
        // play's, and the silence after it is nobody's.
        const std::lock_guard lock(window.stateMutex);
        window.play.reset();
    }
    if (const int result = call(window, name, [&] { return (kit.*stop)(); }); result != 0)
        m_run.fault(window.label() + ": " + name + " gave " + std::to_string(result) + " on an open player");
    endRecording(window);
}

void Rig::initialise(Window& window)
{
    // The third window has number 2, so its first index is 2001 and its second 2002. Numbers do
    // not meet while a window has fewer than 1000 initialisations.
    const int index = window.number * 1000 + ++window.initCount;
    {
        const std::lock_guard lock(window.stateMutex);
        // Until the call returns, events with the old index may still be on their way, and
        // onPlayerEvent lets them pass.
        window.previousIndex = window.index;
        window.index = index;
        window.initialising = true;
        window.closed = false;
        window.play.reset();
    }
    endRecording(window);
    const int result =
        call(window, "initVideoPlay", [&] { return window.kit.initVideoPlay(index, window.screenWindow.handle()); });
    call(window, "setPlayerListener", [&] {
        window.kit.setPlayerListener(&window.listener);
        return 0;
    });
    {
        // From here on only the new index is accepted.
        const std::lock_guard lock(window.stateMutex);
        window.initialising = false;
    }
    window.open = result == 0;
    if (result != 0)
        m_run.fault(window.label() + ": initVideoPlay gave " + std::to_string(result));
    if (window.kit.getPlayerListener() != &window.listener)
        m_run.fault(window.label() + ": getPlayerListener is not the listener just set");
}

// The order matters: the play is forgotten first, then the kit is called, and closed is set only
// after it returns. Events may still come during the call, but any after it is a fault.
void Rig::uninitialise(Window& window)
{
    {
        const std::lock_guard lock(window.stateMutex);
        window.play.reset();
    }
    call(window, "uninitVideoPlay", [&] {
        window.kit.uninitVideoPlay();
        return 0;
    });
    window.open = false;
    endRecording(window);
    const std::lock_guard lock(window.stateMutex);
    window.closed = true;
}

/// On a player that is not initialised, every call fails.
void Rig::tryWhileClosed(Window& window, Random& random)
{
    ZAVireZER_VideoPlay& kit = window.kit;
    const char* device = m_deviceId.c_str();
    const std::array<std::pair<const char*, std::function<int()>>, 6> calls = {{
        {"playRtspReal", [&] { return kit.playRtspReal(kToken, device, 1, 0); }},
        {"playCloud", [&] { return kit.playCloud(kToken, device, 1); }},
        {"playFile", [&] { return kit.playFile(m_mp4.c_str()); }},
        {"pause", [&] { return kit.pause(); }},
        {"seek", [&] { return kit.seek(1); }},
        {"startRecord", [&] { return kit.startRecord((m_folder + "/recordings/never.mp4").c_str()); }},
    }};
    // One of the six at random. Any result but -1 is a fault, even where the same call would
    // succeed on an open player.
    const auto& [name, attempt] = calls[between(random, 0, calls.size() - 1)];
    if (const int result = call(window, name, attempt); result != -1)
        m_run.fault(window.label() + ": " + name + " gave " + std::to_string(result) + " on an uninitialised player");
}

/// The recording, if any, is over as far as the soak knows: the kit finishes it on stop, play and uninit.
void Rig::endRecording(Window& window)
{
    // Swapped out under the lock and judged from the copy, so the mutexes for state and for
    // products are not held together.
    std::optional<Recording> ended;
    {
        const std::lock_guard lock(window.stateMutex);
        ended.swap(window.recording);
    }
    if (!ended)
        return;
    // With 2.4 s of pictures the file may be missing or empty; from 3 s on it must exist and hold
    // pictures.
    const double span = ended->pictureSpan();
    const std::lock_guard lock(m_productsMutex);
    m_products.push_back({.path = ended->path,
                          .what = "recording " + ended->path + " of " + ended->during + " (pictures for " +
                                  std::to_string(std::lround(span)) + " s)",
                          .needsPictures = span >= kSpanWithAKeyPicture,
                          .mayBeMissing = span < kSpanWithAKeyPicture});
}

std::string Rig::localFile(Random& random)
{
    // One pick in twenty is noise. Of the others, four in ten take the prepared clip, as do all
    // while no recording has been judged good.
    if (chance(random, 0.05))
        return m_noise;
    const std::lock_guard lock(m_productsMutex);
    if (m_playable.empty() || chance(random, 0.4))
        return m_mp4;
    // The file stays there while it plays: judgeProducts alone removes files, and it runs when the
    // players have been stopped.
    return m_playable[between(random, 0, static_cast<int>(m_playable.size()) - 1)];
}

// Runs on the kit's threads. The first part, under stateMutex, checks the event and updates the
// play and the recording. The second, with that lock released, may call back into the kit.
void Rig::onPlayerEvent(Window& window, const Event& event)
{
    constexpr std::array kNames = {"onPlayerResult", "onResolutionChanged", "onPlayBegan", "onReceiveData",
                                   "onPlayFinished", "onPlayTime",          "onBadFile"};
    const char* name = kNames[static_cast<size_t>(event.type)];
    // Lives to the end of the method, so a call that hangs inside the listener is reported as
    // well.
    const Watchdog::Call guard(m_watchdog, window.label() + ": the listener's " + name);
    m_run.count(std::string("event ") + name);
    const auto now = Clock::now();
    {
        const std::lock_guard lock(window.stateMutex);
        if (window.closed)
            m_run.fault(window.label() + ": " + name + " came after uninitVideoPlay returned");
        // When window 2 goes from 2001 to 2002, an event with 2001 passes while initVideoPlay and
        // setPlayerListener are at work, and is a fault afterwards.
        if (event.index != window.index && !(window.initialising && event.index == window.previousIndex))
            m_run.fault(window.label() + ": " + name + " came with index " + std::to_string(event.index) + " where " +
                        std::to_string(window.index) + " was given");
        // Pictures on show have passed the recorder; data that has merely arrived may wait behind a pause or a load.
        if (event.type == EventType::Time && window.recording && window.play &&
            window.recording->play == window.play->id) {
            // The first picture is kept and the last moves along; endRecording takes the time
            // between them.
            if (!window.recording->firstPicture)
                window.recording->firstPicture = now;
            window.recording->lastPicture = now;
        }
        if (Play* play = window.play ? &*window.play : nullptr) {
            play->lastEvent = now;
            switch (event.type) {
            case EventType::Began:
                // Not one that an earlier play left on its way.
                if (now - play->started > 100ms && !play->began)
                    play->began = true, play->beganAt = now;
                break;
            case EventType::Finished:
            case EventType::BadFile:
                play->over = true;
                break;
            case EventType::Result:
                // Other results only show that the play is alive, which lastEvent has recorded.
                if (!endsThePlay(play->kind, event.code, event.source))
                    break;
                play->over = true;
                // A pause is no reason to fail: only a peer's trouble is.
                if (play->paused && event.source != kZAVireZER_OpenApiSource && play->kind != Kind::File &&
                    play->kind != Kind::Refused && !hadTrouble(*play, play->pausedAt))
                    m_run.fault(window.label() + ": a paused " + nameOf(play->kind) + " play was told \"" + event.code +
                                "\" while its peers were well");
                break;
            default:
                break;
            }
        }
    }
    // Now and then the listener itself calls, on its own player.
    const bool isFrequent = event.type == EventType::Data || event.type == EventType::Time;
    // Data and time events come so often that they get 2 chances in 1000, where others get 15 in
    // 100. Outside the Running phase a listener starts nothing.
    if (m_run.phase() != Phase::Running || !chance(window.listenerRandom, isFrequent ? 0.002 : 0.15))
        return;
    // Only tried, because the holder may be waiting inside the kit for this very callback to
    // return.
    const std::unique_lock lock(window.opMutex, std::try_to_lock);
    // The phase is read again under the lock. A quiet point takes each opMutex after it has set
    // its phase, so it either waits for this call or keeps it from starting.
    if (lock && m_run.phase() == Phase::Running)
        act(window, window.listenerRandom, true);
}

// Downloads and talk, beside the players

void Rig::downloads()
{
    Random random = m_run.random(3000);
    takePart(
        "the downloads",
        [&] {
            const std::lock_guard lock(m_downloadOp);
            actOnDownload(between(random, 0, kDownloadSlots - 1), random);
        },
        [&] { return between(random, 200, 4000); });
}

// Called under m_downloadOp for a random slot. A free slot gets a new download; a taken one is
// stopped if it is over, otherwise in four cases of ten.
void Rig::actOnDownload(int index, Random& random)
{
    bool busy = false;
    bool over = false;
    {
        const std::lock_guard lock(m_downloadState);
        busy = m_downloads[index].busy;
        over = m_downloads[index].over;
    }
    if (busy) {
        if (over || chance(random, 0.4))
            stopDownload(index);
        return;
    }
    const uint64_t id = m_nextId++;
    // The id in the name keeps downloads that use the same slot from writing to one file.
    const std::string path = m_folder + "/downloads/" + std::to_string(id) + ".mp4";
    {
        const std::lock_guard lock(m_downloadState);
        // Replaces all that the slot knew, before the kit is called, so that even the first event
        // counts for the new download.
        m_downloads[index] = {.busy = true, .id = id, .path = path, .started = Clock::now(), .lastEvent = Clock::now()};
    }
    m_run.count("startDownload");
    const Watchdog::Call guard(m_watchdog, "download " + std::to_string(index) + ": startDownload");
    const long long record = between(random, 1, 1 << 30);
    if (const int result =
            m_downloadKit.startDownload(index, kToken, path.c_str(), m_deviceId.c_str(), record, kDownloadTimeout);
        result != 0)
        m_run.fault("download " + std::to_string(index) + ": startDownload gave " + std::to_string(result));
}

/// Under m_downloadOp. A download still at the open API cannot be stopped yet; the next turn tries again.
void Rig::stopDownload(int index)
{
    // The state is copied before and after the kit's call, because events can change it meanwhile,
    // and the two copies answer different questions below.
    Download before;
    {
        const std::lock_guard lock(m_downloadState);
        before = m_downloads[index];
    }
    if (!before.busy)
        return;
    m_run.count("stopDownload");
    int result = 0;
    {
        const Watchdog::Call guard(m_watchdog, "download " + std::to_string(index) + ": stopDownload");
        result = m_downloadKit.stopDownload(index);
    }
    Download after;
    {
        const std::lock_guard lock(m_downloadState);
        after = m_downloads[index];
        // A download that ended by itself frees the slot even if the stop was refused, since there
        // was nothing left to stop.
        if (result == 0 || after.over)
            m_downloads[index].busy = false;
    }
    // Judged by the state before the call: one that got past the open API only during it may
    // rightly have been refused.
    if (result != 0 && before.pastOpenApi)
        m_run.fault("download " + std::to_string(index) + ": stopDownload gave " + std::to_string(result) +
                    " for a download that was past the open API");
    if (result != 0 && !after.over)
        return;
    const std::lock_guard lock(m_productsMutex);
    // A complete download must hold every picture. A stopped one with data may have left no file
    // yet, but a file that exists must play; without data nothing is judged.
    if (after.ended)
        m_products.push_back({.path = after.path,
                              .what = "download " + after.path,
                              .needsPictures = true,
                              .exactPictures = m_cloudPictures});
    else if (after.data > 0)
        m_products.push_back({.path = after.path, .what = "stopped download " + after.path, .mayBeMissing = true});
}

// The change runs under m_downloadState, so it may only touch the download that it is given:
// locking that mutex again or calling the kit would hang.
void Rig::onDownloadEvent(int index, const std::function<void(Download&)>& change)
{
    // Checked first, since the index comes from the kit and goes straight into the array.
    if (index < 0 || index >= kDownloadSlots) {
        m_run.fault("a download event came with index " + std::to_string(index));
        return;
    }
    {
        const std::lock_guard lock(m_downloadState);
        Download& download = m_downloads[index];
        download.lastEvent = Clock::now();
        change(download);
    }
    // A new generator for each event, so callbacks on several threads share none; m_nextId varies
    // its seed as the run goes on.
    Random random(m_run.seed() + static_cast<uint64_t>(index) + m_nextId);
    if (m_run.phase() != Phase::Running || !chance(random, 0.05))
        return;
    const std::unique_lock lock(m_downloadOp, std::try_to_lock);
    if (lock && m_run.phase() == Phase::Running) {
        m_run.count("calls from listeners");
        stopDownload(index);
        // If the stop freed the slot, this starts a new download from within the callback of the
        // old one.
        actOnDownload(index, random);
    }
}

void Rig::onReceiveData(int index, int)
{
    const Watchdog::Call guard(m_watchdog, "the download listener's onReceiveData");
    m_run.count("event download onReceiveData");
    onDownloadEvent(index, [](Download& download) { ++download.data; });
}

void Rig::onDownloadState(int index, std::string code, int type)
{
    const Watchdog::Call guard(m_watchdog, "the download listener's onDownloadState");
    m_run.count("event download onDownloadState " + code + " " + std::to_string(type));
    // Code "1" of type 1 says that the open API is passed. Any result of the open API's own type,
    // and the codes 0, 7 and 11, end the download; others only renew the time of the last event.
    onDownloadEvent(index, [&](Download& download) {
        if (type == 1 && code == "1")
            download.pastOpenApi = true;
        else if (type == kZAVireZER_OpenApiSource || code == "0" || code == "7" || code == "11")
            download.over = true;
    });
}

void Rig::onDownloadEnd(int index)
{
    const Watchdog::Call guard(m_watchdog, "the download listener's onDownloadEnd");
    m_run.count("event download onDownloadEnd");
    onDownloadEvent(index, [](Download& download) { download.over = download.ended = true; });
}

void Rig::talks()
{
    Random random = m_run.random(4000);
    takePart(
        "the talk",
        [&] {
            const std::lock_guard lock(m_talkOp);
            actOnTalk(random);
        },
        [&] { return between(random, 500, 8000); });
}

/// Under m_talkOp.
void Rig::actOnTalk(Random& random)
{
    // A running talk is stopped in six turns of ten. In the other four playTalk is called on top
    // of it, without a stop between.
    bool running = false;
    {
        const std::lock_guard lock(m_talkState);
        running = m_talk.running;
    }
    if (running && chance(random, 0.6)) {
        m_run.count("stopTalk");
        int result = 0;
        {
            const Watchdog::Call guard(m_watchdog, "talk: stopTalk");
            result = m_talkKit.stopTalk();
        }
        // Silenced only after stopTalk has returned, since results may still come while it works.
        // A stop that failed promises no silence.
        const std::lock_guard lock(m_talkState);
        m_talk.running = false;
        m_talk.silenced = result == 0;
        if (result != 0)
            m_run.fault("talk: stopTalk gave " + std::to_string(result));
        return;
    }
    {
        const std::lock_guard lock(m_talkState);
        // Written before playTalk, so that a result which comes during the call meets a talk that
        // may be answered.
        m_talk = {.running = true, .silenced = false, .id = m_nextId++, .started = Clock::now()};
    }
    m_run.count("playTalk");
    const Watchdog::Call guard(m_watchdog, "talk: playTalk");
    if (const int result = m_talkKit.playTalk(kToken, m_deviceId.c_str()); result != 0)
        m_run.fault("talk: playTalk gave " + std::to_string(result));
}

void Rig::onTalkResult(std::string error, int type)
{
    const Watchdog::Call guard(m_watchdog, "the talk listener's onTalkResult");
    m_run.count("event onTalkResult " + error + " " + std::to_string(type));
    {
        const std::lock_guard lock(m_talkState);
        if (m_talk.silenced)
            m_run.fault("talk: onTalkResult " + error + " came after stopTalk returned");
        m_talk.answered = true;
        // Code "4" of type 0 is the good answer; any other ends the talk, whether or not it had
        // been listening.
        if (type == 0 && error == "4")
            m_talk.listening = true;
        else
            m_talk.over = true;
    }
    Random random(m_run.seed() + m_nextId);
    if (m_run.phase() != Phase::Running || !chance(random, 0.2))
        return;
    // Tried and not waited for, as in onPlayerEvent: the holder may be inside stopTalk, waiting
    // for this callback.
    const std::unique_lock lock(m_talkOp, std::try_to_lock);
    if (lock && m_run.phase() == Phase::Running) {
        m_run.count("calls from listeners");
        actOnTalk(random);
    }
}

// The peers' deaths, and silence

void Rig::noteTrouble(PeerKind kind)
{
    // Kept as a plain count so that it fits an atomic, which listeners read without a lock.
    m_lastTrouble[static_cast<size_t>(kind)] = Clock::now().time_since_epoch().count();
}

bool Rig::hadTrouble(const Play& play, Clock::time_point since) const
{
    // Time for a stall to bring the kit's keep-alive to its end, and for the failure to come.
    const Clock::duration::rep from = (since - kToldBound - kSilenceBound).time_since_epoch().count();
    const bool camera = m_lastTrouble[static_cast<size_t>(PeerKind::Camera)] >= from;
    const bool cloud = m_lastTrouble[static_cast<size_t>(PeerKind::Cloud)] >= from;
    // A camera's play asks the cloud only until it has begun, so the cloud's trouble excuses it no
    // later than that. Other plays depend on the cloud throughout.
    return fromCamera(play.kind) ? camera || (cloud && !play.began) : cloud;
}

// Writes down who must hear of the death, and by when. It looks at what each play, download and
// talk was doing at that moment, and checkExpectations later sees whether they were told.
void Rig::onPeerKilled(PeerKind kind)
{
    const auto now = Clock::now();
    // Gathered here first and handed over at the end. checkExpectations takes the state mutexes
    // while it holds the one for expectations, so taking them here in the other order could lock
    // both threads for good.
    std::vector<Expectation> found;
    const std::string why = std::string("the ") + nameOf(kind) + " was killed at " + std::to_string(m_run.elapsed());
    for (auto& window : m_windows) {
        const std::lock_guard lock(window->stateMutex);
        const std::optional<Play>& play = window->play;
        if (!play || play->over || play->kind == Kind::File)
            continue;
        // If the cloud dies, a live play that has begun goes on and need not be told, while one
        // that has not begun still waits for the open API.
        const bool depends =
            kind == PeerKind::Camera ? fromCamera(play->kind) : play->kind == Kind::Cloud || !play->began;
        if (depends)
            found.push_back({Expectation::Subject::Window, window->number, play->id, play->began, now + kToldBound,
                             window->label() + ": a " + nameOf(play->kind) + " play was not told that " + why});
    }
    if (kind == PeerKind::Cloud) {
        const std::lock_guard lock(m_downloadState);
        // Downloads come from the cloud, so only its death concerns them.
        for (int index = 0; index < kDownloadSlots; ++index) {
            if (m_downloads[index].busy && !m_downloads[index].over)
                found.push_back({Expectation::Subject::Download, index, m_downloads[index].id, false, now + kToldBound,
                                 "download " + std::to_string(index) + " was not told that " + why});
        }
    }
    {
        const std::lock_guard lock(m_talkState);
        // Before any answer the talk depends on the cloud, and once it listens, on the camera.
        const bool depends = kind == PeerKind::Camera ? m_talk.listening : !m_talk.answered;
        if (m_talk.running && !m_talk.over && depends)
            found.push_back({Expectation::Subject::Talk, 0, m_talk.id, m_talk.listening, now + kToldBound,
                             "talk was not told that " + why});
    }
    const std::lock_guard lock(m_expectationsMutex);
    m_expectations.insert(m_expectations.end(), found.begin(), found.end());
}

void Rig::monitor()
{
    checkExpectations();
    checkSilence();
}

void Rig::checkExpectations()
{
    const auto now = Clock::now();
    // Whether the promise is kept, or has nobody left to keep it for.
    const auto isSettled = [&](const Expectation& expectation) {
        switch (expectation.subject) {
        case Expectation::Subject::Window: {
            Window& window = *m_windows[expectation.which];
            const std::lock_guard lock(window.stateMutex);
            const std::optional<Play>& play = window.play;
            // Settled if the play was stopped, replaced or told of its end, or if it began after
            // all although the peer had died.
            return !play || play->id != expectation.id || play->over || (!expectation.hadBegun && play->began);
        }
        case Expectation::Subject::Download: {
            const std::lock_guard lock(m_downloadState);
            const Download& download = m_downloads[expectation.which];
            return !download.busy || download.id != expectation.id || download.over;
        }
        case Expectation::Subject::Talk: {
            const std::lock_guard lock(m_talkState);
            return !m_talk.running || m_talk.id != expectation.id || m_talk.over ||
                   (!expectation.hadBegun && m_talk.answered);
        }
        }
        return true;
    };
    std::vector<Expectation> broken;
    {
        const std::lock_guard lock(m_expectationsMutex);
        // Settled promises go, those with time left stay, and overdue ones move to the broken
        // list. Each is thus reported once.
        std::erase_if(m_expectations, [&](const Expectation& expectation) {
            if (isSettled(expectation))
                return true;
            if (expectation.deadline > now)
                return false;
            broken.push_back(expectation);
            return true;
        });
    }
    // Reported with the lock released.
    for (const Expectation& expectation : broken)
        m_run.fault(expectation.why);
}

void Rig::checkSilence()
{
    const auto now = Clock::now();
    const auto seconds = [&](Clock::time_point since) {
        return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - since).count());
    };
    for (auto& window : m_windows) {
        const std::lock_guard lock(window->stateMutex);
        // Paused plays are exempt, as no events are due then. The flag keeps one silent play from
        // being reported at each look, twice a second.
        if (Play* play = window->play ? &*window->play : nullptr;
            play && !play->over && !play->paused && !play->reportedSilent && now - play->lastEvent > kSilenceBound) {
            play->reportedSilent = true;
            m_run.fault(window->label() + ": a " + nameOf(play->kind) + " play started " + seconds(play->started) +
                        " s ago has been silent for " + seconds(play->lastEvent) + " s");
        }
    }
    {
        const std::lock_guard lock(m_downloadState);
        for (int index = 0; index < kDownloadSlots; ++index) {
            Download& download = m_downloads[index];
            if (download.busy && !download.over && !download.reportedSilent &&
                now - download.lastEvent > kSilenceBound) {
                download.reportedSilent = true;
                m_run.fault("download " + std::to_string(index) + " has been silent for " +
                            seconds(download.lastEvent) + " s");
            }
        }
    }
    const std::lock_guard lock(m_talkState);
    // Only the first answer is waited for: a talk that listens has no more events to send, so its
    // later silence means nothing.
    if (m_talk.running && !m_talk.answered && !m_talk.reportedSilent && now - m_talk.started > kSilenceBound) {
        m_talk.reportedSilent = true;
        m_run.fault("talk has had no answer for " + seconds(m_talk.started) + " s");
    }
}

// The quiet points

void Rig::quiet(const char* why, bool isLast)
{
    // Ten times the usual bound, since waiting for the participants, the downloads and the idle
    // workers all count towards it.
    const Watchdog::Call guard(m_watchdog, std::string("the soak's ") + why, 10 * kCallBound);
    // From here each participant ends its step and parks. The stops below are made by this thread,
    // with nobody else starting anything.
    m_run.setPhase(Phase::Quiet);
    if (const auto parked = m_run.waitUntilAllParked(2 * kCallBound)) {
        std::string missing;
        // The names of those who did not park make the fault useful. The quiet point goes on
        // without them.
        for (const std::string& who : participants())
            missing += parked->contains(who) ? "" : " " + who;
        m_run.fault(std::string("these did not come to ") + why + ":" + missing);
    }
    for (auto& window : m_windows) {
        const std::lock_guard lock(window->opMutex);
        // Every player is open at each quiet point, so that the levels of one can be compared with
        // another's.
        if (!window->open)
            initialise(*window);
        call(*window, "stopAudio", [&] { return window->kit.stopAudio(); });
        {
            const std::lock_guard stateLock(window->stateMutex);
            window->play.reset();
        }
        call(*window, "stopFile", [&] { return window->kit.stopFile(); });
        endRecording(*window);
    }
    {
        const std::lock_guard lock(m_talkOp);
        const Watchdog::Call callGuard(m_watchdog, "talk: stopTalk");
        m_talkKit.stopTalk();
        const std::lock_guard stateLock(m_talkState);
        m_talk.running = false;
        m_talk.silenced = true;
    }
    // Those still at the open API can be stopped once they are past it.
    const auto deadline = Clock::now() + kToldBound + 10s;
    // The sleep stands in the loop's step, after the body has released m_downloadOp, so callbacks
    // can get on between the turns.
    for (bool busy = true; busy && Clock::now() < deadline; std::this_thread::sleep_for(200ms)) {
        const std::lock_guard lock(m_downloadOp);
        busy = false;
        for (int index = 0; index < kDownloadSlots; ++index) {
            stopDownload(index);
            // Taken after stopDownload, which locks the same mutex itself.
            const std::lock_guard stateLock(m_downloadState);
            busy = busy || m_downloads[index].busy;
        }
    }
    settle();
    // Read before judgeProducts, whose child processes and strings would add to the numbers.
    const Levels levels = levelsNow();
    m_samples.push_back({m_run.elapsed(), levels, threadNames()});
    std::fprintf(stderr, "soak: %s at %.0f s: %ld threads, %ld descriptors, %ld MiB resident, %ld MiB in use\n", why,
                 m_run.elapsed(), levels.threads, levels.descriptors, levels.residentMiB, levels.heapMiB);
    judgeProducts();
    if (!isLast)
        m_run.setPhase(Phase::Running);
}

std::vector<std::string> Rig::participants() const
{
    // These must be the names that are given to park, or a participant that came would be listed
    // as missing.
    std::vector<std::string> names = {"the chaos", "the downloads", "the talk"};
    for (const auto& window : m_windows)
        names.push_back(window->label());
    return names;
}

/// Until the kit's threads for what was stopped have gone: the count holds still for a while, and the pool of task
/// workers, which keeps an idle one for 15 s, has had time to let them go.
void Rig::settle()
{
    constexpr auto kStill = 3s;
    constexpr auto kWorkersIdle = 17s;
    const auto start = Clock::now();
    const auto deadline = start + kWorkersIdle + kCallBound;
    long threads = threadCount();
    auto since = Clock::now();
    // Ends when the count has held for 3 s and 17 s have passed in all. If the last thread goes
    // after 5 s, that is at 17 s; if it goes after 16 s, at 19 s. The deadline ends the wait when
    // the count never holds still.
    while ((Clock::now() - since < kStill || Clock::now() - start < kWorkersIdle) && Clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        if (const long now = threadCount(); now != threads)
            threads = now, since = Clock::now();
    }
}

void Rig::judgeProducts()
{
    // Taken out in one go, so that the lock is free while ffmpeg works, which can take long.
    std::vector<Product> products;
    {
        const std::lock_guard lock(m_productsMutex);
        products.swap(m_products);
    }
    for (const Product& product : products) {
        const Watchdog::Call guard(m_watchdog, "judging " + product.what, 4 * kCallBound);
        if (!fs::exists(product.path)) {
            if (!product.mayBeMissing)
                m_run.fault(product.what + " is missing");
            continue;
        }
        const Playability playability = playabilityOf(product.path);
        ++m_judged;
        m_judgedWithPictures += playability.pictures > 0;
        // Cuts the newlines at the end. With no other character, find_last_not_of gives npos, and
        // adding 1 makes the length 0.
        const std::string errors = playability.errors.substr(0, playability.errors.find_last_not_of('\n') + 1);
        // A recording that never saw a key picture has no track for ffmpeg to decode.
        const bool isEmpty = errors.find("does not contain any stream") != std::string::npos;
        // The first rule that applies names the fault: an error message, then no pictures where
        // some are needed, then a wrong count. A file without a track is let off only if it needs
        // no pictures.
        std::string fault;
        if (!errors.empty() && (product.needsPictures || !isEmpty))
            fault = " does not play: " + errors.substr(0, 300);
        else if (product.needsPictures && playability.pictures == 0)
            fault = " has no pictures";
        else if (product.exactPictures && playability.pictures != *product.exactPictures)
            fault = " has " + std::to_string(playability.pictures) + " pictures of " +
                    std::to_string(*product.exactPictures);
        if (!fault.empty()) {
            // It stays, for a look.
            m_run.fault(product.what + fault);
            continue;
        }
        if (isEmpty)
            m_run.count("products without a track");
        m_run.count(playability.pictures > 0 ? "products with pictures" : "products without pictures");
        const bool isRecording = product.what.starts_with("recording");
        const std::lock_guard lock(m_productsMutex);
        // Only recordings that decoded without any message are kept for playing. The seventh
        // pushes out the oldest, and all other good files are removed at once, so a long run does
        // not fill the disk.
        if (isRecording && playability.pictures > 0 && playability.errors.empty()) {
            m_playable.push_back(product.path);
            if (m_playable.size() <= kKeptRecordings)
                continue;
            fs::remove(m_playable.front());
            m_playable.pop_front();
        } else {
            fs::remove(product.path);
        }
    }
}

void Rig::judgeLevels()
{
    // The first quarter of the run warms the kit up: pools fill, caches load. The first quiet point after it is the
    // baseline, and the lower of the last two samples is compared with it, since one high reading is no trend.
    const double warmUp = m_options.minutes * 60 / 4;
    if (m_samples.size() < 2) {
        std::fprintf(stderr, "soak: too short a run to judge the levels\n");
        return;
    }
    size_t baseline = 0;
    // Stops at the second sample from the end at the latest, so there is always a later one to
    // compare. Of five samples, the baseline is at most the fourth.
    while (baseline + 2 < m_samples.size() && m_samples[baseline].time < warmUp)
        ++baseline;
    const Levels& base = m_samples[baseline].levels;
    const auto lastOf = [&](long Levels::*field) {
        long last = m_samples.back().levels.*field;
        // The next to last counts only if it is not the baseline itself, which would hide any
        // growth.
        if (m_samples.size() - baseline > 2)
            last = std::min(last, m_samples[m_samples.size() - 2].levels.*field);
        return last;
    };
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer keeps freed memory in quarantine and grows its own tables as it goes.
    const long residentMargin = std::max(256L, base.residentMiB / 3);
#elif defined(__SANITIZE_THREAD__)
    // The sanitizer keeps a record of every thread and lock that ever was, and the kit starts threads all the time:
    // what it holds itself is what is in use.
    const long residentMargin = std::numeric_limits<long>::max() / 2;
#else
    // A fifth of the baseline, but at least 64 MiB: 500 MiB may grow by 100, and 200 MiB by 64
    // instead of 40.
    const long residentMargin = std::max(64L, base.residentMiB / 5);
#endif
    struct Row {
        const char* name;
        long Levels::*field;
        long margin;
    };
    const Row rows[] = {
        {"threads", &Levels::threads, 4},
        {"descriptors", &Levels::descriptors, 8},
        {"MiB resident", &Levels::residentMiB, residentMargin},
        // Caches of the kit and of its libraries fill during the warm-up; after it, what is in use stays.
        {"MiB in use", &Levels::heapMiB, std::max(32L, base.heapMiB / 5)},
    };
    std::fprintf(stderr, "soak: levels after the warm-up, at %.0f s, and at the end, with the growth allowed:\n",
                 m_samples[baseline].time);
    for (const Row& row : rows) {
        const long first = base.*row.field;
        const long last = lastOf(row.field);
        // Half the largest long marks a level that is not judged. It is not the maximum itself, so
        // that first + margin below cannot overflow.
        if (row.margin < std::numeric_limits<long>::max() / 2)
            std::fprintf(stderr, "  %s: %ld, %ld, %ld\n", row.name, first, last, row.margin);
        else
            std::fprintf(stderr, "  %s: %ld, %ld, not judged\n", row.name, first, last);
        if (last > first + row.margin)
            m_run.fault(std::string(row.name) + " grew from " + std::to_string(first) + " to " + std::to_string(last));
    }
    // Says which threads make up the growth, from the names kept with the samples.
    if (lastOf(&Levels::threads) > base.threads + rows[0].margin) {
        std::string change;
        std::map<std::string, int> names = m_samples.back().threads;
        // Subtracting the baseline's counts leaves the difference: 3 then and 5 now give +2. A
        // name that is gone starts from 0 here and ends below it.
        for (const auto& [name, count] : m_samples[baseline].threads)
            names[name] -= count;
        for (const auto& [name, count] : names)
            change += count == 0 ? "" : " " + name + " " + (count > 0 ? "+" : "") + std::to_string(count);
        m_run.fault("the threads that changed:" + change);
    }
}

void Rig::report()
{
    std::string line;
    for (const auto& [what, count] : m_run.counts())
        line += "\n  " + what + ": " + std::to_string(count);
    std::fprintf(stderr, "soak: what was done:%s\n", line.c_str());
    std::fprintf(stderr, "soak: %d files judged by ffmpeg, %d of them with pictures\n", m_judged, m_judgedWithPictures);
    // Any fault at all makes the run a failure. The seed is printed with either verdict, so that
    // the same choices can be asked for again.
    const auto faults = m_run.faults();
    if (faults.empty()) {
        std::fprintf(stderr, "soak: PASSED (seed %llu)\n", static_cast<unsigned long long>(m_options.seed));
        return;
    }
    std::fprintf(stderr, "soak: FAILED with %zu faults (seed %llu):\n", faults.size(),
                 static_cast<unsigned long long>(m_options.seed));
    for (const std::string& fault : faults)
        std::fprintf(stderr, "  %s\n", fault.c_str());
}

} // namespace

} // namespace Zarvo::Soak

// The try covers the whole function, so an exception from the set-up, such as a missing fixture,
// ends in a message and a failure code.
int main(int argc, char** argv)
try {
    using namespace Zarvo;
    Soak::Options options;
    // Stands unless --seed replaces it.
    options.seed = std::random_device()();
    CLI::App app("Plays, records, downloads and talks at random against a camera and a cloud that are killed and "
                 "stalled, and fails on what goes wrong.",
                 "zv-soak");
    app.add_option("--minutes", options.minutes, "How long to run")->check(CLI::PositiveNumber);
    app.add_option("--seed", options.seed, "The seed of every random choice; printed when not given");
    app.add_option("--windows", options.windows, "Players, each in a window of its own")->check(CLI::Range(1, 16));
    // The range is checked only for a value that is given, so the default of 0 remains possible
    // and means a quarter of the run.
    app.add_option("--quiet-every", options.quietEvery,
                   "Seconds of running between the quiet points that measure the levels; a quarter of the run, "
                   "from 10 to 60, by default")
        ->check(CLI::Range(10, 3600));
    app.add_option("--out", options.out, "Folder for the kit's log and the files made; a temporary one by default");
    app.add_flag("--plain", options.plain, "A camera and a cloud that do not encrypt");
    CLI11_PARSE(app, argc, argv);

    // Before any thread: both set the environment.
    Test::Screen screen;
    const Test::SoundCard card(Test::readFile(Test::toneFixture("s16le", 8000, 60)));
    // Declared before the rig and so destroyed after it: the folder must outlast everything that
    // writes there.
    std::optional<Test::TempDir> temporary;
    if (options.out.empty())
        options.out = temporary.emplace().path();
    std::filesystem::create_directories(options.out);
    // Absolute, since the paths made from it also go to child processes on their command lines.
    Soak::Rig rig(options, screen, std::filesystem::absolute(options.out));
    return rig.run();
} catch (const std::exception& error) {
    std::fprintf(stderr, "soak: %s\n", error.what());
    return EXIT_FAILURE;
}
