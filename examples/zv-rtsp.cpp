// Plays an RTSP address through the flat client API, once or many times over, and can save the frames.

#include "CommandLine.h"
#include "infra/Print.h"
#include "netframework/NetThread.h"
#include "netframework/SockAddr.h"
#include "streamapp/StreamAppComponents.h"
#include "streamapp/client/RtspClientSession.h"
#include "streamapp/client/StreamClientWrapper.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspStatus.h"
#include "streamapp/rtsp/RtspUrlParser.h"
#include "streamsvr/util/LogPrinter.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fstream>

using namespace Zarvo::StreamApp;

namespace {

struct Options {
    std::string url;
    int transport = streamClientTcp;
    std::string psk;
    double seconds = 0;
    int streams = 1;
    std::string output;
};

/// How the last stream to end wakes the main thread, which waits for Ctrl-C anyway.
constexpr int kAllEnded = SIGUSR1;
// Set to the full number before the first start and lowered once by each stream that ends; the one
// that reaches zero wakes the main thread.
std::atomic<int> runningStreams = 0;

/// The callbacks own the plain members from `start` until `stop`.
struct Stream {
    StreamClientHandle handle = nullptr;
    std::ofstream file;
    uint64_t frames = 0;
    uint64_t bytes = 0;
    // Stands if the time runs out before anything else is known.
    std::string reason = "no frame arrived";
    bool credentialsRefused = false;
    bool ended = false;

    // May be called more than once for a stream: the reason is replaced, but `ended` lets it count
    // down only once. With three streams the count goes 3, 2, 1, 0, and only the last step sends
    // the signal, which stays pending if the main thread is not yet waiting.
    void end(std::string why)
    {
        reason = credentialsRefused ? "the server refused the credentials" : std::move(why);
        if (!std::exchange(ended, true) && --runningStreams == 0)
            kill(getpid(), kAllEnded);
    }
};

/// What the session found wrong, as ffmpeg and GStreamer would say it.
std::string whyFailed(StreamClientHandle handle)
{
    StreamClientFailure failure;
    stream_client_get_failure(handle, &failure);
    // An error status comes first, since it says more than the session's error: 404 gives "the
    // server answered 404" and the phrase, if there is one.
    if (failure.status >= RtspStatus::kBadRequest) {
        const auto phrase = reasonPhrase(failure.status);
        return "the server answered " + std::to_string(failure.status) + (phrase ? " " + std::string(*phrase) : "");
    }
    switch (RtspClientError{failure.error}) {
    case RtspClientError::ConnectFailed:
        return "the connection to the server was refused or could not be made";
    case RtspClientError::Timeout:
        // Status 0 means that no answer has come; otherwise the server answered and the media is
        // missing.
        return failure.status == 0 ? "the server did not answer in time" : "no frame arrived in time";
    case RtspClientError::RequestFailed:
        return "the connection broke, or the media could not be set up";
    case RtspClientError::BadMessage:
    case RtspClientError::UnexpectedReply:
        return "the server's answer makes no sense";
    case RtspClientError::RedirectFailed:
        return "the server's redirection cannot be followed";
    case RtspClientError::ServerEnded:
        return "the server ended the stream before its first frame";
    default:
        return "the session failed before its first frame";
    }
}

/// Why an address is not one to play.
std::string whyNotOpened(const std::string& url)
{
    RtspUrlInfo info;
    if (!url.starts_with(kRtspScheme))
        return url + ": not an rtsp:// address";
    if (!parseEndpoint(url))
        return url + ": no host, or a bad port";
    if (!parseUrl(url, info) || url.find('/', kRtspScheme.size()) == std::string::npos)
        return url + ": the address has no path";
    if (Zarvo::NetFramework::CSockAddrStorage address; !getIPFromUrl(url, address))
        return url + ": the host cannot be found";
    return url + ": the address cannot be opened";
}

// Each call counts as one frame. `user` is the stream's own object, so streams share no counters
// here, and only the first may have a file open.
int onData(const char* data, int length, void* user)
{
    Stream& stream = *static_cast<Stream*>(user);
    ++stream.frames;
    stream.bytes += length;
    if (stream.file.is_open())
        stream.file.write(data, length);
    return 0;
}

// Ready leads to the play request, and the ending states to `Stream::end`. An end after frames
// have come still counts down, but `play` ignores its reason.
void onState(int code, void* user)
{
    Stream& stream = *static_cast<Stream*>(user);
    const StreamClientPlayInfo fromTheStart;
    switch (code) {
    case streamClientReady:
        stream.credentialsRefused = false;
        if (stream_client_play(stream.handle, &fromTheStart) != 0)
            stream.end("the stream has no media");
        break;
    case streamClientAuthRefused:
        // Not an end yet: the flag makes a later failure read as refused credentials, unless the
        // session becomes ready after all.
        stream.credentialsRefused = true;
        break;
    case streamClientFailed:
        return stream.end(whyFailed(stream.handle));
    case streamClientUnavailable:
        return stream.end("the server is unavailable");
    case streamClientFinished:
        return stream.end("the stream ended before its first frame");
    }
}

void start(Stream& stream, const Options& options)
{
    const StreamClientCallbacks callbacks{onData, onState};
    // The handle has to be in place before the start, as `onState` uses it from then on.
    stream.handle = stream_client_create(&callbacks, &stream);
    if (!options.psk.empty()) {
        StreamClientEncryptInfo encryption{.encryptLevel = 2, .zvEncryptAlg = 0, .keyExchangeType = 0};
        // The last byte of the zeroed array stays free, so the key ends in a null.
        encryption.pskLen = int(options.psk.copy(encryption.psk, sizeof(encryption.psk) - 1));
        stream_client_set_encrypt_info(stream.handle, &encryption, sizeof(encryption));
    }
    StreamClientStartInfo info{.transport = options.transport};
    // `copy` returns how much fitted; a longer address is rejected rather than played in part.
    const bool fits = options.url.copy(info.url, sizeof(info.url) - 1) == options.url.size();
    if (!fits || stream_client_start(stream.handle, &info) != 0)
        stream.end(whyNotOpened(options.url));
}

/// Blocked before any thread starts, these signals stay pending until they are waited for.
sigset_t blockEndSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int number : {SIGINT, SIGTERM, kAllEnded})
        sigaddset(&signals, number);
    // Threads inherit this mask, so it must be set before the pool starts; a thread without it
    // could take SIGUSR1, whose default action ends the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

void waitForEnd(const sigset_t& signals, double seconds)
{
    // 2.5 s become 2 s and 500000000 ns; for 0 no limit is passed, and only a signal ends the
    // wait.
    const timespec limit{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    while (sigtimedwait(&signals, nullptr, seconds > 0 ? &limit : nullptr) < 0 && errno == EINTR) {
    }
}

/// The reason for a failure; empty when every stream delivered frames.
std::string play(const Options& options)
{
    const sigset_t signals = blockEndSignals();
    // The client gets each element's address as `user`, so the deque must not lose or move
    // elements before the streams are stopped.
    std::deque<Stream> streams(options.streams);
    std::ofstream& file = streams.front().file;
    if (!options.output.empty())
        file.open(options.output, std::ios::binary);
    // A file that was never opened has no error set, so this passes without --out.
    if (!file)
        return options.output + ": cannot be written";

    // The reason comes in one line of its own.
    Zarvo::StreamSvr::CLogPrinter::instance().setStdoutOutput(false);
    Zarvo::Infra::setPrintLevel(Zarvo::Infra::PrintLevel::Off);
    if (Zarvo::NetFramework::StartThreadPool(4) != 0)
        return "the network threads cannot be started";
    InitStreamAppComponentLibrary();

    // The full number is set ahead of the loop: counted up one by one, a first stream that fails
    // at once would reach zero before the others start.
    runningStreams = options.streams;
    for (Stream& stream : streams)
        start(stream, options);
    waitForEnd(signals, options.seconds);

    std::string failure;
    int delivering = 0;
    uintmax_t frames = 0;
    uintmax_t bytes = 0;
    for (Stream& stream : streams) {
        // Once stopped, the stream's plain members belong to this thread and can be read without a
        // lock.
        stream_client_stop(stream.handle);
        stream_client_destroy(stream.handle);
        delivering += stream.frames > 0;
        frames += stream.frames;
        bytes += stream.bytes;
        if (stream.frames == 0)
            failure = stream.reason;
    }
    std::printf("streams=%d frames=%ju bytes=%ju\n", delivering, frames, bytes);
    // Flushing shows failed earlier writes too, and a file problem comes ahead of a stream's
    // failure.
    return file.is_open() && !file.flush() ? options.output + ": cannot be written" : failure;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    CLI::App app("Plays an RTSP address until the stream ends, the time is up or Ctrl-C, and counts its frames.");
    Zarvo::Programs::prepare(app, "zv-rtsp");
    app.add_option("URL", options.url, "rtsp://[user:password@]host[:port]/path")->required();
    app.add_option("--transport", options.transport, "0 TCP, 1 UDP, 3 TCP with standard RTP, 4 TCP with ZVAV in RTP")
        ->type_name("CODE");
    app.add_option("--psk", options.psk, "The pre-shared key of an encrypted stream");
    app.add_option("--seconds", options.seconds, "Stop after this long")->type_name("S")->check(CLI::Range(0.0, 1e9));
    app.add_option("--streams", options.streams, "Play it this many times at once")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    app.add_option("--out", options.output, "Write the first stream's ZVAV frames to this file")->type_name("FILE");
    if (const int status = Zarvo::Programs::parse(app, argc, argv); status >= 0)
        return status;

    const std::string failure = play(options);
    if (!failure.empty())
        std::fprintf(stderr, "zv-rtsp: %s\n", failure.c_str());
    return failure.empty() ? 0 : Zarvo::Programs::kFailed;
}
