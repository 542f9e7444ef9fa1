// How long live view takes to show its first picture, the two requests to the open API included, beside ffmpeg on the
// same RTSP server told not to probe the stream, and where the kit's milliseconds go.

#include "Bench.h"
#include "cloud/Cloud.h"
#include "support/Files.h"
#include "support/GstRtspPeer.h"
#include "support/Screen.h"
#include "zavirezer/ZAVireZER.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>
#include <thread>

using namespace Zarvo;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// The steps of one start, in milliseconds since the call, by the name of each.
using Steps = std::map<std::string, double>;

/// Notes when each thing that the application hears of first happened.
struct Listener : ZAVireZER_PlayerListener {
    /// From now on.
    void begin() { m_start = Clock::now().time_since_epoch().count(); }

    void onPlayBegan(int) override
    {
        // The step has to be noted before began is set: that wakes kitTime(), which then looks
        // this step up with at().
        note("the picture is shown");
        began.set(true);
    }
    void onPlayerResult(int, std::string code, int source) override
    {
        // The RTSP client's states and the PLAY task's result share the source 0.
        if (source == 0 && code == "6")
            note("the camera answered OPTIONS");
        else if (source == 0 && code == "4")
            note("the camera answered PLAY");
    }
    void onResolutionChanged(int, int, int) override { note("the picture is decoded"); }
    void onReceiveData(int, int) override { note("the first media has come"); }
    void onPlayFinished(int) override {}
    void onPlayTime(int, int) override {}
    void onBadFile(int) override {}

    void note(const std::string& step)
    {
        // The start is held as a plain tick count so that it fits an atomic. The tap's and the
        // watch's threads call this too, while begin() runs on the benchmark's thread.
        const double at = millisecondsSince(Clock::time_point(Clock::duration(m_start.load())));
        // emplace() leaves an existing entry alone, so the first time of a step stands and callers
        // may note it as often as they like.
        steps.update([&](Steps& noted) { noted.emplace(step, at); });
    }

    Test::Watched<bool> began;
    Test::Watched<Steps> steps;

private:
    std::atomic<Clock::rep> m_start = 0;
};

/// Notes when the open API's requests reach the cloud, which keeps them in the order they came.
class RequestWatch {
public:
    RequestWatch(const Sim::Cloud& cloud, Listener& listener)
        : m_thread([this, &cloud, &listener] {
              const std::pair<const char*, const char*> requests[] = {
                  {"DeviceInfo", "the cloud has the request for the device"},
                  {"TransferStream", "the cloud has the request for the stream"}};
              // The cloud still holds the requests of earlier starts, so a request of this one
              // shows as a count above the baseline. With two already there, the step is noted
              // when the third appears.
              std::map<std::string, size_t> before;
              for (const auto& [method, step] : requests)
                  before[method] = cloud.requests(method).size();
              while (!m_done) {
                  for (const auto& [method, step] : requests) {
                      if (cloud.requests(method).size() > before[method])
                          listener.note(step);
                  }
                  // The cloud is polled, so a step can be noted some 0.2 ms after the request
                  // came.
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {
    }
    ~RequestWatch()
    {
        m_done = true;
        m_thread.join();
    }

private:
    // Declared before the thread, and so initialised before the thread first reads it.
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};

/// Stands between the kit and the RTSP server, on loopback, and notes when each request and its answer go through and
/// when the first media does. What it adds to each is a pass through one more socket.
class RtspTap {
public:
    explicit RtspTap(int serverPort) : m_serverPort(serverPort)
    {
        // Port 0 lets the system pick a free port, which getsockname() reads back below for port()
        // to give out.
        sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
        socklen_t length = sizeof address;
        if (bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_listener.get(), 8) != 0 ||
            getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the tap cannot listen");
        m_port = ntohs(address.sin_port);
        m_accepting = std::thread([this] { accept(); });
    }
    ~RtspTap()
    {
        // The accepting thread is joined first, since it may still be adding to m_connections.
        // Idle loops wake every 20 ms to look at m_done, so the joins need no traffic to finish.
        m_done = true;
        m_accepting.join();
        for (std::thread& connection : m_connections)
            connection.join();
    }

    int port() const { return m_port; }
    /// Whom the next connection tells.
    void tell(Listener* listener) { m_toTell = listener; }

private:
    void accept()
    {
        while (!m_done) {
            // Waiting in poll() with a timeout, and not in accept(), lets the loop notice m_done
            // when nobody connects.
            pollfd ready{.fd = m_listener.get(), .events = POLLIN, .revents = 0};
            if (poll(&ready, 1, 20) != 1)
                continue;
            Platform::FileDescriptor kit(::accept(m_listener.get(), nullptr, nullptr));
            Platform::FileDescriptor server(socket(AF_INET, SOCK_STREAM, 0));
            sockaddr_in address{.sin_family = AF_INET,
                                .sin_port = htons(static_cast<uint16_t>(m_serverPort)),
                                .sin_addr = {htonl(INADDR_LOOPBACK)},
                                .sin_zero = {}};
            if (connect(server.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                throw std::runtime_error("the tap cannot reach the server");
            // The listener is chosen as the connection arrives and stays with it. tell() has to
            // come before the kit connects, since the pointer is dereferenced here.
            m_connections.emplace_back(
                [this, kit = std::move(kit), server = std::move(server), listener = m_toTell.load()]() mutable {
                    pass(std::move(kit), std::move(server), *listener);
                });
        }
    }

    void pass(Platform::FileDescriptor kit, Platform::FileDescriptor server, Listener& listener)
    {
        // Requests that have gone out and await their answer, oldest first. RTSP answers come in
        // the order of the requests, so each belongs to the front one.
        std::deque<std::string> asked;
        bool mediaSeen = false;
        std::array<char, 65536> buffer;
        while (!m_done) {
            std::array<pollfd, 2> ready = {pollfd{kit.get(), POLLIN, 0}, pollfd{server.get(), POLLIN, 0}};
            if (poll(ready.data(), ready.size(), 20) <= 0)
                continue;
            for (size_t from = 0; from < ready.size(); ++from) {
                // A hang-up or an error also leads to read(), whose result of zero or less then
                // ends the pass.
                if (!(ready[from].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t size = read(ready[from].fd, buffer.data(), buffer.size());
                if (size <= 0)
                    return;
                const std::string_view bytes(buffer.data(), static_cast<size_t>(size));
                if (from == 0) {
                    // A method counts at the start of what was read or of a line in it, which
                    // keeps the same word inside a header from matching. The trailing space is cut
                    // off for the step's name: "SETUP " becomes "SETUP".
                    for (const char* method : {"OPTIONS ", "DESCRIBE ", "SETUP ", "PLAY "}) {
                        if (bytes.starts_with(method) || bytes.find(std::string("\n") + method) != bytes.npos) {
                            asked.emplace_back(std::string(method, std::strlen(method) - 1));
                            listener.note("the kit has sent " + asked.back());
                        }
                    }
                } else {
                    // One read can hold several answers, and each status line takes one request
                    // off the queue. The check for an empty queue keeps front() and pop_front()
                    // from running without a request.
                    for (size_t at = bytes.find("RTSP/1.0 "); at != bytes.npos && !asked.empty();
                         at = bytes.find("RTSP/1.0 ", at + 1)) {
                        listener.note("the camera's answer to " + asked.front() + " is on its way");
                        asked.pop_front();
                    }
                    // With media on the RTSP connection, '$' opens each interleaved frame. The
                    // search covers all that was read, as media can follow an answer directly.
                    if (!mediaSeen && bytes.find('$') != bytes.npos) {
                        mediaSeen = true;
                        listener.note("the camera's first media is on its way");
                    }
                }
                // Bytes are passed on after their steps are noted, so the camera's answer is never
                // timed later than what the kit does with it. A short write ends the pass, since
                // the rest of the bytes would be missing from the stream.
                if (write(ready[1 - from].fd, buffer.data(), static_cast<size_t>(size)) != size)
                    return;
            }
        }
    }

    const int m_serverPort;
    Platform::FileDescriptor m_listener{socket(AF_INET, SOCK_STREAM, 0)};
    int m_port = 0;
    std::atomic<Listener*> m_toTell = nullptr;
    std::atomic<bool> m_done = false;
    std::thread m_accepting;
    std::vector<std::thread> m_connections; ///< the accepting thread's until it ends
};

// Each start gets a new player and listener. Setting up the window and the watch happens before
// begin(), so the time runs from just before playRtspReal() to onPlayBegan().
double kitTime(const Test::ScreenWindow& window, const Sim::Cloud& cloud, RtspTap& tap, std::vector<Steps>& steps)
{
    ZAVireZER_VideoPlay player;
    player.initVideoPlay(0, window.handle());
    Listener listener;
    player.setPlayerListener(&listener);
    tap.tell(&listener);
    {
        // The inner scope joins the watch's thread before the steps are read and before the
        // listener goes.
        const RequestWatch watch(cloud, listener);
        listener.begin();
        player.playRtspReal("token", "device", 1, 0);
        if (!listener.began.waitFor(true))
            throw std::runtime_error("the kit showed no picture");
    }
    steps.push_back(listener.steps.get());
    return steps.back().at("the picture is shown");
}

double ffmpegTime(const std::string& url, const std::string& options)
{
    const auto start = Clock::now();
    Test::Process ffmpeg(Test::kFfmpeg + options + " -rtsp_transport tcp -i " + url +
                         " -map 0:v -frames:v 1 -flush_packets 1 -f framecrc -");
    // framecrc writes header lines that start with '#', then a line for each frame that starts
    // with the stream's index. A line starting with "0," is therefore the first picture. The time
    // includes starting the process.
    if (!ffmpeg.waitForOutput("\n0,"))
        throw std::runtime_error("ffmpeg decoded no picture: " + ffmpeg.err());
    return millisecondsSince(start);
}

// Calls measure seven times in turn and takes the fourth smallest: 9, 3, 5, 4, 8, 6, 7 gives 6.
// One slow start therefore does not move the result.
double median(const auto& measure)
{
    std::array<double, 7> times;
    std::ranges::generate(times, measure);
    std::ranges::sort(times);
    return times[times.size() / 2];
}

} // namespace

int main()
{
    Test::Screen screen;
    const Test::ScreenWindow window(screen, 1280, 720);
    const Test::GstRtspPeer server({.video = {.width = 1280, .height = 720, .frames = 250}});
    // stoi() stops at the first character that is no digit, so a tail of "8554/stream" gives 8554.
    RtspTap tap(std::stoi(server.url().substr(server.url().rfind(':') + 1)));
    const Sim::Cloud cloud({.streamUrl = "rtsp://127.0.0.1:" + std::to_string(tap.port()) + "/stream"});
    const Test::TempDir folder;
    cloud.writeCaFile(folder.file("ca.pem"));

    // The kit logs to the standard output.
    const Platform::FileDescriptor terminal(dup(STDOUT_FILENO));
    // dup2() makes standard output a descriptor of its own, so the temporary one is not needed
    // after this line. The copy in terminal brings the output back later.
    dup2(Platform::FileDescriptor(open("/dev/null", O_WRONLY)).get(), STDOUT_FILENO);
    ZAVireZER_Api::GetInstance()->initOpenApi("127.0.0.1", cloud.port(), folder.file("ca.pem").c_str());
    std::vector<Steps> steps;
    const double ours = median([&] { return kitTime(window, cloud, tap, steps); });
    // ffmpeg connects to the server directly and the kit through the tap, so the extra hop counts
    // against the kit.
    const double usual = median([&] { return ffmpegTime(server.url(), ""); });
    const double hurried = median([&] { return ffmpegTime(server.url(), "-probesize 32 -threads 1"); });
    // What ffmpeg's own start costs it, with no stream: the kit runs in a process that has started already.
    const double started = median([] {
        const auto start = Clock::now();
        Test::run(Test::kFfmpeg + "-f lavfi -i color=s=16x16 -frames:v 1 -f null -");
        return millisecondsSince(start);
    });
    // Logging is turned off before standard output is restored, which keeps the kit's lines from
    // landing among the rows.
    ZAVireZer_Utils::SetLogInfo(ZAVireZer_Utils::LogOff, folder.file("kit").c_str(), 0, ZAVireZer_Utils::TwoFiles);
    dup2(terminal.get(), STDOUT_FILENO);

    // Both go the shortest way: ffmpeg is told not to probe, the kit knows the stream from its description.
    Bench::reportRatio("live view: time to the first picture", ours, hurried, "ms", 1);
    std::printf("(ffmpeg takes %.0f ms when it probes the stream, which gives a ratio of %.2f; its own start, with no "
                "stream, takes %.0f ms)\n",
                usual, ours / usual, started);

    // The median of each step, in the order in which they came.
    std::map<std::string, std::vector<double>> times;
    // A step that some starts did not note has fewer times, and its median is taken over those it
    // has.
    for (const Steps& run : steps) {
        for (const auto& [step, at] : run)
            times[step].push_back(at);
    }
    std::vector<std::pair<double, std::string>> order;
    for (auto& [step, at] : times) {
        std::ranges::sort(at);
        // The time comes first in the pair, so sorting puts the steps in order of their medians.
        order.emplace_back(at[at.size() / 2], step);
    }
    std::ranges::sort(order);
    std::printf("where the kit's milliseconds go, the median of %zu starts, from the call on:\n", steps.size());
    double before = 0;
    for (const auto& [at, step] : order) {
        // The second figure is the gap between neighbouring medians, not a median of gaps: 12.0
        // followed by 15.5 shows +3.5.
        std::printf("  %7.1f ms  +%6.1f  %s\n", at, at - before, step.c_str());
        before = at;
    }
}
