// zv-cloud: a local stand-in for the cloud service, to try the kit against.

#include "CommandLine.h"
#include "StopSignals.h"
#include "cloud/Cloud.h"
#include "infra/File.h"

#include <csignal>
#include <iostream>

namespace {

Zarvo::Bytes readRecording(const std::string& path)
{
    Zarvo::Infra::CFile file;
    Zarvo::Bytes bytes = Zarvo::copyOf(file.load(path));
    if (bytes.empty())
        throw std::runtime_error(path + " is empty or cannot be read");
    return bytes;
}

} // namespace

int main(int argc, char** argv)
try {
    Zarvo::Sim::CloudOptions options;
    std::string caFile;
    std::string recordingFile;

    CLI::App app("Serves the open API and one cloud recording over HTTPS on 127.0.0.1, until interrupted.");
    Zarvo::Programs::prepare(app, "zv-cloud");
    app.add_option("--port", options.port, "Port to listen on; 0 takes a free one")
        ->required()
        ->check(CLI::Range(0, 65535));
    app.add_option("--ca-out", caFile, "Where to write the certificate that clients must trust")->required();
    app.add_option("--stream", options.streamUrl, "The camera, as rtsp://HOST:PORT, or the address of a single stream");
    app.add_option("--recording", recordingFile, "ZVAV file to serve, as it is, under every record id")
        ->check(CLI::ExistingFile);
    app.add_flag("--encrypted", options.encrypted, "Report that the device encrypts its streams and recordings");
    app.add_flag("--byte-ranges", options.byteRanges, "Serve the recording's segments as byte ranges of one file");
    if (const int status = Zarvo::Programs::parse(app, argc, argv); status >= 0)
        return status;

    if (!recordingFile.empty())
        options.recording = readRecording(recordingFile);
    // The TLS library writes to the socket without MSG_NOSIGNAL. A client that leaves in the middle of an answer,
    // as a stopped download does, may have reset the connection by the next write, and SIGPIPE would end the server.
    std::signal(SIGPIPE, SIG_IGN);
    const Zarvo::Sim::StopSignals stopSignals;
    const Zarvo::Sim::Cloud cloud(std::move(options));
    cloud.writeCaFile(caFile);
    std::cout << "listening on " << cloud.url("") << std::endl;

    stopSignals.wait();
    return 0;
} catch (const std::exception& error) {
    std::cerr << "zv-cloud: " << error.what() << '\n';
    return Zarvo::Programs::kFailed;
}
