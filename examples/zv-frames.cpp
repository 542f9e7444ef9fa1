// Lists the frames of a recording in any format that the stream parser detects, and can save its video.

#include "streamparser/StreamParser.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

using namespace Zarvo::StreamParser;

namespace {

struct Options {
    std::string input;
    std::string videoOutput;
    int chunkSize = 64 * 1024;
};

[[noreturn]] void failOn(const std::string& path)
{
    throw std::runtime_error(path + ": " + std::strerror(errno));
}

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

File openFile(const std::string& path, const char* mode)
{
    File file(std::fopen(path.c_str(), mode), std::fclose);
    if (!file)
        failOn(path);
    return file;
}

struct ParserHandle {
    const int value = StreamParser_Create(0);
    ~ParserHandle() { StreamParser_Destroy(value); }
};

void print(const ParserFrameInfo& frame)
{
    constexpr const char* kTypeNames[] = {"other", "video", "audio", "data"};

    std::printf("%s subtype=%d codec=%d stream=%d status=%d seq=%d ts=%d bytes=%d", kTypeNames[int(frame.frameType)],
                int(frame.frameSubType), int(frame.encodeType), int(frame.streamType), int(frame.frameStatus),
                frame.sequence, frame.timestamp, frame.payloadLength);
    if (frame.frameType == FrameType::Video)
        std::printf(" size=%dx%d fps=%d", frame.width, frame.height, frame.frameRate);
    if (frame.frameType == FrameType::Audio)
        std::printf(" rate=%d bits=%d channels=%d", frame.sampleRate, frame.bitsPerSample, frame.channels);
    if (const ParserDateTime& time = frame.dateTime; time.year != 0)
        std::printf(" time=%04d-%02d-%02dT%02d:%02d:%02d", time.year, time.month, time.day, time.hour, time.minute,
                    time.second);
    std::putchar('\n');
}

void listFrames(const Options& options)
{
    const File input = openFile(options.input, "rb");
    const File video = options.videoOutput.empty() ? File(nullptr, nullptr) : openFile(options.videoOutput, "wb");
    const auto chunk = std::make_unique_for_overwrite<uint8_t[]>(options.chunkSize);
    const ParserHandle parser;

    bool anyFrame = false;
    while (const size_t size = std::fread(chunk.get(), 1, options.chunkSize, input.get())) {
        const int result = StreamParser_InputData(parser.value, chunk.get(), int(size));
        if (result != kOk && result != kTypeNotYetKnown)
            throw std::runtime_error(options.input + ": the parser failed with code " + std::to_string(result));

        for (ParserFrameInfo frame; StreamParser_GetFrame(parser.value, &frame) == kOk;) {
            print(frame);
            anyFrame |= frame.usable() && frame.frameType != FrameType::Unknown;
            if (video && frame.frameType == FrameType::Video && frame.usable() && frame.payload)
                std::fwrite(frame.payload, 1, frame.payloadLength, video.get());
        }
    }

    if (std::ferror(input.get()))
        failOn(options.input);
    if (video && (std::fflush(video.get()) != 0 || std::ferror(video.get())))
        failOn(options.videoOutput);
    if (!anyFrame)
        throw std::runtime_error(options.input + ": no frame found");
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    CLI::App app("Prints one line for each frame record of a recording.");
    app.add_option("FILE", options.input, "The recording")->required();
    app.add_option("--chunk", options.chunkSize, "Feed the parser this many bytes at a time")
        ->type_name("BYTES")
        ->check(CLI::PositiveNumber);
    app.add_option("--video", options.videoOutput, "Write the usable video payloads to this file")->type_name("OUT");
    CLI11_PARSE(app, argc, argv);

    try {
        listFrames(options);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zv-frames: %s\n", error.what());
        return 1;
    }
}
