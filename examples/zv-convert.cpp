// Converts a recording in any format that the stream parser detects into another container.

#include "infra/LastError.h"
#include "infra/Print.h"
#include "streamconvertor/StreamConvertor.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace Zarvo;
using namespace Zarvo::StreamConvertor;

namespace {

struct Options {
    std::string destination;
    std::string key;
    std::string input;
    std::string output;
};

using Converter = Component::TComPtr<IFileToFile>;

std::string whyNotOpened(const Options& options)
{
    const std::string systemReason = std::strerror(errno);
    switch (Infra::getLastErrorCode()) {
    case kUnsupported:
        return "cannot convert to \"" + options.destination + "\"";
    case kBadInput:
        return "IN and OUT are the same file";
    default:
        return (access(options.input.c_str(), R_OK) != 0 ? options.input : options.output) + ": " + systemReason;
    }
}

std::string whyNotConverted(int code, const Options& options)
{
    switch (code) {
    case kUnsupported:
        return options.destination + " cannot carry the video codec of " + options.input;
    case kBadInput:
        return "nothing to convert in " + options.input;
    case kCannotOpenFile:
        return "cannot read " + options.input;
    case kWriteFailed:
        return "cannot write " + options.output;
    case kKeyMismatch:
        return "the key does not match " + options.input;
    default:
        return "the conversion failed with code " + std::to_string(code);
    }
}

/// Runs the conversion to its end or its first error.
int runToEnd(const Converter& converter)
{
    std::atomic<int> error = kOk;
    if (!converter->start([&](int code) { return error = code; }))
        return Infra::getLastErrorCode();

    const bool showProgress = isatty(STDERR_FILENO);
    for (int percent = 0; percent < 100 && error == kOk;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        converter->getProgress(percent);
        if (showProgress)
            std::fprintf(stderr, "\r%3d%%", percent);
    }
    if (showProgress)
        std::fputc('\n', stderr);
    return converter->stop() ? error.load() : Infra::getLastErrorCode();
}

void convert(const Options& options)
{
    if (const size_t size = options.key.size(); size != 0 && size != 16 && size != 24 && size != 32)
        throw std::runtime_error("a key has 16, 24 or 32 characters");
    if (std::error_code unknown; std::filesystem::file_size(options.input, unknown) == 0)
        throw std::runtime_error(whyNotConverted(kBadInput, options));

    registerComponents();
    const Converter converter =
        Component::createComponentObject<IFileToFile>(Component::kLocalClass, {}, "UNKNOWN", options.destination);
    if (!converter->open(options.input, options.output))
        throw std::runtime_error(whyNotOpened(options));
    converter->setOption("convertmode", 1, 0);
    if (!options.key.empty())
        converter->setExtInfo("encryptkey_aes", asBytes(options.key));

    if (const int code = runToEnd(converter); code != kOk)
        throw std::runtime_error(whyNotConverted(code, options));
    if (int64_t files = 0; converter->getOption("filecount", files) && files > 1)
        std::printf("The video format changes, so the recording is in %jd files.\n", files);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    CLI::App app("Converts a recording into another container. Where the video format changes, an MP4 or MOV goes on "
                 "in a new file: OUT_1, OUT_2, ...");
    app.add_option("--to", options.destination, "mp4, mp464, mp4noseek, mov, mov64 or zav")
        ->type_name("NAME")
        ->required();
    app.add_option("--key", options.key, "The AES key of an encrypted recording");
    app.add_option("IN", options.input, "The recording")->required();
    app.add_option("OUT", options.output, "The file to write")->required();
    Infra::setPrintLevel(Infra::PrintLevel::Off);

    try {
        app.parse(argc, argv);
        convert(options);
        return 0;
    } catch (const CLI::Success& help) {
        return app.exit(help);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zv-convert: %s\n", error.what());
        return 1;
    }
}
