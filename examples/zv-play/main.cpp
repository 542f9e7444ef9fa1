// zv-play: everything that an application can do with the kit, through its public headers alone.

#include "CommandLine.h"
#include "Viewer.h"

#include <zavirezer/ZAVireZER.h>

namespace {

// One set serves all subcommands, and each uses its own part: `path` is the input of `file` but
// the output of `download`, and `talk` takes just the seconds from `viewer`.
struct Options {
    std::string host = "127.0.0.1";
    int port = 443;
    std::string ca;
    std::string token;
    std::string device;
    std::string log = "/dev/null";

    int channel = 1;
    int stream = 0;
    std::string name;
    long from = 0;
    long to = 0;
    long long recordId = 0;
    std::string path;
    ViewerOptions viewer;
};

/// The open API's result for a request of the device's information.
int askForDeviceInfo(const Options& options)
{
    // Serves as the cloud probe: only the result matters, and the response's contents are dropped.
    // Both messages are released once the request has returned.
    constexpr int kSeconds = 10;
    DeviceInfoRequest* request = zezovorad_api_init_DeviceInfoRequest();
    DeviceInfoResponse* response = zezovorad_api_init_DeviceInfoResponse();
    request->token = const_string_new(options.token.c_str());
    request->deviceId = const_string_new(options.device.c_str());
    const int result = ZAVireZER_Api::GetInstance()->request(request, response, kSeconds);
    request->base.release(request);
    response->base.release(response);
    return result;
}

void connect(const Options& options)
{
    ZAVireZER_Api::GetInstance()->initOpenApi(options.host.c_str(), options.port, options.ca.c_str());
    // The probe keeps a reference and stays set after this returns, so `options` must live as long
    // as it may be called; it belongs to the `CommandLine` in `main`.
    setCloudProbe([&options] { return askForDeviceInfo(options); });
}

void view(Road road, const Options& options)
{
    Viewer viewer(road, options.viewer);
    // Events may arrive as soon as a play call is made, before `run` waits; `m_outcome` keeps an
    // end until then.
    ZAVireZER_VideoPlay& player = viewer.player();
    const char* token = options.token.c_str();
    const char* device = options.device.c_str();
    if (road == Road::Live)
        player.playRtspReal(token, device, options.channel, options.stream);
    else if (road == Road::Cloud)
        player.playCloud(token, device, options.recordId);
    else if (road == Road::File)
        player.playFile(options.path.c_str());
    else if (options.name.empty())
        player.playRtspPlaybackByUtcTime(token, device, options.channel, options.from, options.to);
    else
        player.playRtspPlaybackByFileName(token, device, options.name.c_str());
    viewer.run();
}

// Saves one cloud recording through the kit's shared download object. The constructor registers
// this object as the listener, `run` starts the transfer and waits, and the callbacks count bytes
// or end `m_outcome`. The kit is given a plain pointer to this object, so the destructor withdraws
// it.
class Download : private ZAVireZER_DownloadListener {
public:
    Download() { m_kit->setDownloadListener(this); }

    ~Download() override
    {
        m_kit->stopDownload(kIndex);
        m_kit->setDownloadListener(nullptr);
    }

    void run(const Options& options)
    {
        constexpr int kSecondsForOneSegment = 60;
        m_kit->startDownload(kIndex, options.token.c_str(), options.path.c_str(), options.device.c_str(),
                             options.recordId, kSecondsForOneSegment);
        // An interrupted download is an error, since the file is incomplete. The amount only
        // grows, so each rewrite of the progress line covers the one before.
        if (!m_outcome.await([this] { showProgress(amount()); }))
            throw std::runtime_error("interrupted after " + amount());
        say("Downloaded " + amount() + " into " + options.path + ".");
    }

private:
    static constexpr int kIndex = 0;

    std::string amount() const { return std::to_string(m_bytes / 1024) + " KiB"; }

    void onReceiveData(int /*index*/, int length) override { m_bytes += length; }
    void onDownloadEnd(int /*index*/) override { m_outcome.end(); }

    void onDownloadState(int /*index*/, std::string code, int type) override
    {
        // Codes that are not listed leave the wait going. As the first end counts, a later
        // `onDownloadEnd` cannot turn a failure into success.
        if (type == kZAVireZER_OpenApiSource)
            m_outcome.end(openApiFailure(code));
        else if (code == "0")
            m_outcome.end("the recording cannot be fetched, or the file cannot be written");
        else if (code == "7")
            m_outcome.end("the transfer timed out");
        else if (code == "11")
            m_outcome.end("the recording is encrypted for another device");
    }

    ZAVireZER_Download* const m_kit = ZAVireZER_Download::getInstance();
    Outcome m_outcome;
    std::atomic<long long> m_bytes = 0;
};

// Talks through the kit's shared talk object, in the same order as `Download`: register, start,
// wait, stop, withdraw. It holds a reference to the options, which must outlive it.
class Talk : private ZAVireZER_TalkerListener {
public:
    explicit Talk(const Options& options) : m_options(options) { m_kit->setTalkerListener(this); }

    ~Talk() override
    {
        m_kit->stopTalk();
        m_kit->setTalkerListener(nullptr);
    }

    void run()
    {
        m_kit->playTalk(m_options.token.c_str(), m_options.device.c_str());
        // The result is not looked at, because Ctrl-C is a normal way to end a talk; a failure
        // still throws.
        m_outcome.await();
    }

private:
    void onTalkResult(std::string code, int type) override
    {
        if (type == kZAVireZER_OpenApiSource) {
            m_outcome.end(openApiFailure(code));
        } else if (const auto failure = deviceFailure(code)) {
            m_outcome.end(*failure + ", or there is no microphone");
        } else if (code == "4") {
            say("Talking. Ctrl-C ends it.");
            // The time counts from here, not from the start of the connection; 0 sets no limit.
            m_outcome.endAfter(m_options.viewer.seconds);
        }
    }

    ZAVireZER_AudioTalk* const m_kit = ZAVireZER_AudioTalk::GetInstance();
    const Options& m_options;
    Outcome m_outcome;
};

/// The subcommands and their options.
class CommandLine : public CLI::App {
public:
    CommandLine() : App("Plays, downloads and talks with a cloud-connected camera.")
    {
        Zarvo::Programs::prepare(*this, "zv-play");
        require_subcommand(1);
        // Lets the cloud options and --log follow the subcommand's name, as in `zv-play live
        // --token T`. Subcommands inherit this and the footer when they are added, so both are set
        // first; `add` then empties the footer, and `addView` puts the keys back.
        fallthrough();
        footer(Viewer::kKeys);
        addCloudOptions();
        add_option("--log", m_options.log, "Appends the kit's log to a file, which turns into FILE.1 at 10 MiB");

        CLI::App* live = addView("live", "Shows a device's live video", Road::Live);
        live->add_option("--channel", m_options.channel, "The device's channel")->capture_default_str();
        live->add_option("--stream", m_options.stream, "0 for the main stream, 1 for the second");

        CLI::App* playback = addView("playback", "Plays a recording that is on a device", Road::DeviceRecording);
        playback->add_option("--channel", m_options.channel, "The device's channel")->capture_default_str();
        CLI::App* which = playback->add_option_group("Recording")->require_option();
        auto* from = which->add_option("--from", m_options.from, "The start, in seconds since 1970");
        // Each of the two needs the other, and --name excludes --from, so --name with --to fails
        // as well; the group demands at least one of its options.
        from->needs(which->add_option("--to", m_options.to, "The end")->needs(from));
        which->add_option("--name", m_options.name, "Or the file's name on the device")->excludes(from);

        addRecordId(addView("cloud", "Plays a cloud recording", Road::Cloud));
        CLI::App* file = addView("file", "Plays a local file", Road::File);
        file->add_option("FILE", m_options.path, "MP4, ZVAV, TS, ...")->required()->check(CLI::ExistingFile);

        // The temporary lives until `run` returns or throws, so its destructor stops the transfer
        // before the callback is left.
        CLI::App* download = add("download", "Saves a cloud recording", true, [this] { Download().run(m_options); });
        addRecordId(download);
        download->add_option("OUT", m_options.path, "The MP4 file to write")->required();

        addSeconds(add("talk", "Talks with a device", true, [this] { Talk(m_options).run(); }));
    }

private:
    CLI::App* add(const char* name, const char* purpose, bool usesCloud, const std::function<void()>& run)
    {
        CLI::App* command = add_subcommand(name, purpose)->footer("");
        // Runs during the parse, after the options are filled. `run` is captured by copy, because
        // what the parameter refers to may be gone by then.
        return command->callback([=, this] {
            // A usage error, told on the terminal before the log takes the standard error.
            if (usesCloud && (m_options.token.empty() || m_options.device.empty()))
                throw CLI::RequiredError("--token and --device are required", CLI::ExitCodes::RequiredError);
            // Comes before `connect`, so that what the kit logs while it is set up goes to the
            // file too.
            divertKitLog(m_options.log);
            if (usesCloud)
                connect(m_options);
            run();
        });
    }

    void addCloudOptions()
    {
        const auto addOne = [&](const char* option, auto& value, const char* variable, const char* help) {
            return add_option(option, value, help)->envname(variable)->group("Cloud service");
        };
        addOne("--host", m_options.host, "ZV_HOST", "The open API's host")->capture_default_str();
        addOne("--port", m_options.port, "ZV_PORT", "Its port")->capture_default_str();
        addOne("--ca", m_options.ca, "ZV_CA", "Whom to trust, if not the system's authorities");
        addOne("--token", m_options.token, "ZV_TOKEN", "Your credential");
        addOne("--device", m_options.device, "ZV_DEVICE", "The device's id");
    }

    CLI::App* addView(const char* name, const char* purpose, Road road)
    {
        CLI::App* command = add(name, purpose, road != Road::File, [=, this] { view(road, m_options); });
        addSeconds(command);
        command->add_flag("--mute", m_options.viewer.mute, "Starts without sound");
        command->add_option("--snapshot", m_options.viewer.snapshot, "Saves the first picture as a JPEG file");
        if (road != Road::File)
            command->add_option("--record", m_options.viewer.record, "Records into an MP4 file from the start");
        return command->footer(Viewer::kKeys);
    }

    void addSeconds(CLI::App* command)
    {
        // 0 means no limit. The upper bound keeps the deadline's arithmetic in range: 1e6 s are
        // 1e15 ns, and a signed 64-bit count holds about 9.2e18.
        command->add_option("--seconds", m_options.viewer.seconds, "Ends after so long")->check(CLI::Range(0.0, 1e6));
    }

    void addRecordId(CLI::App* command)
    {
        command->add_option("ID", m_options.recordId, "The recording's id")->required();
    }

    Options m_options;
};

} // namespace

int main(int argc, char** argv)
{
    CommandLine commandLine;
    try {
        // The chosen subcommand runs inside the parse, so its failures arrive here as exceptions;
        // a negative status becomes the exit status of success.
        const int status = Zarvo::Programs::parse(commandLine, argc, argv);
        return status >= 0 ? status : 0;
    } catch (const std::exception& error) {
        // Reaches the terminal even after the log took the standard error, through the copy that
        // `divertKitLog` saved.
        complain(error.what());
        return Zarvo::Programs::kFailed;
    }
}

#ifdef __SANITIZE_ADDRESS__
// SDL connects to D-Bus as its audio starts, and libdbus keeps a buffer of that connection that it never frees.
extern "C" [[gnu::visibility("default")]] const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its name, hence the C linkage and the default
    // visibility; the pattern matches leaks with that library in their stack.
    return "leak:libdbus-1.so\n";
}
#endif
