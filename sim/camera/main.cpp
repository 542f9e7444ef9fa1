// zv-camera: a simulated camera that loops a video file through the kit's RTSP server.

#include "CommandLine.h"
#include "StopSignals.h"
#include "camera/Camera.h"
#include "infra/Print.h"
#include "streamsvr/util/LogPrinter.h"

#include <iostream>

using namespace Zarvo;

namespace {

// The event stands for a viewer being gone, so its Stop action reports one that came, and any
// other action one that left.
void printEvent(const std::string& code, int /*index*/, Manager::EventAction action, const Json::Value& data)
{
    if (code == "RtspSessionDisconnect") {
        const char* verb = action == Manager::EventAction::Stop ? "came" : "left";
        std::printf("viewer %s %s\n", data["Device"].asCString(), verb);
    }
}

void readCommands(Sim::Console& console)
{
    // The end of input ends the loop, and with it the program.
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty() && !console.execute(line))
            std::puts("the commands are rtsp and naastat");
    }
}

} // namespace

int main(int argc, char** argv)
try {
    Sim::CameraOptions options;
    int port = 0;
    // Optional because 0 already asks for a free port: unset means no talkback at all.
    std::optional<int> talkbackPort;
    std::string configFile;
    bool verbose = false;
    bool withConsole = false;

    CLI::App app("Loops a video file as channel 1 of a camera, over RTSP, until interrupted.");
    Programs::prepare(app, "zv-camera");
    app.add_option("--port", port, "Port to listen on; 0 takes a free one")->required()->check(CLI::Range(0, 65535));
    app.add_option("--talkback-port", talkbackPort, "Port for HTTP talkback (with --audio and --talk-out); 0: any")
        ->check(CLI::Range(0, 65535));
    app.add_option("--video", options.device.videoFile, "H.264 or H.265 in Annex B, played at 25 frames a second")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("--audio", options.device.audioFile, "G.711 A-law at 8000 Hz, or AAC in ADTS")
        ->check(CLI::ExistingFile);
    auto* user = app.add_option("--user", options.user, "The one user who may log in; without it, anybody may watch");
    // The two options need each other, so a user without a password is refused, and so is a
    // password without a user.
    user->needs(app.add_option("--password", options.password, "That user's password")->needs(user));
    app.add_option("--psk", options.psk, "Pre-shared key for encrypted streams");
    app.add_option("--recordings", options.recordings, "Directory of ZVAV files (*.zav) to offer for playback")
        ->check(CLI::ExistingDirectory);
    app.add_option("--talk-out", options.talkFile, "File for the audio that clients send; talk needs --audio too");
    app.add_option("--config", configFile, "JSON object of changes to the configuration documents")
        ->check(CLI::ExistingFile);
    app.add_flag("--console", withConsole, "Read debug commands from standard input, and stop at its end");
    app.add_flag("--verbose", verbose, "Print the server's log");
    // A negative status means to go on; any other is the exit code.
    if (const int status = Programs::parse(app, argc, argv); status >= 0)
        return status;

    if (!configFile.empty()) {
        const Bytes text = Sim::loadFile(configFile);
        options.config.assign(text.begin(), text.end());
    }
    // Skipping would cost those who watch already their pictures whenever somebody joins.
    options.device.skipToKeyFrames = false;
    // Each line goes out as soon as it is finished, even into a pipe, so a program that starts
    // this one can read the ports at once.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    StreamSvr::CLogPrinter::instance().setStdoutOutput(verbose);
    if (!verbose)
        Infra::setPrintLevel(Infra::PrintLevel::Off);

    // Made before the camera, and so destroyed after it. With the console it is left out, and the
    // end of input stops the program instead.
    std::optional<Sim::StopSignals> stopSignals;
    if (!withConsole)
        stopSignals.emplace();
    Sim::Camera camera(options);
    // Attached before the start, so that no viewer's arrival is missed.
    camera.events().attach(printEvent);
    camera.start(port);
    // The port printed is the one that startTalkback() returns, as the option may have been 0.
    if (talkbackPort)
        std::printf("talkback on port %d\n", camera.startTalkback(*talkbackPort));
    std::printf("listening on %s\n", camera.url().c_str());

    if (stopSignals)
        stopSignals->wait();
    else
        readCommands(camera.console());
    return 0;
} catch (const std::exception& error) {
    // Errors from the setup, such as a file that cannot be played, end up here. By then the locals
    // of the try block, the camera among them, are destroyed.
    std::cerr << "zv-camera: " << error.what() << '\n';
    return Programs::kFailed;
}
