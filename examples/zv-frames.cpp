// Lists the frames of a recording in any format that the stream parser detects, and can save its video.

#include "CodecNames.h"
#include "CommandLine.h"
#include "mediabase/Mpeg2Headers.h"
#include "streamparser/StreamParser.h"
#include "streamparser/core/StreamTypeDetector.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Zarvo::StreamParser;
using Zarvo::Programs::codecName;

namespace {

struct Options {
    std::string input;
    std::string videoOutput;
    // 64 KiB. It is also the room asked of the parser at each turn, so a large --chunk can be
    // refused there.
    int chunkSize = 64 * 1024;
};

// Reads errno, so it has to be called before another library call can change it.
[[noreturn]] void failOn(const std::string& path)
{
    throw std::runtime_error(path + ": " + std::strerror(errno));
}

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// The File closes itself, also when an exception passes through. A caller never gets a null one,
// since a failed open throws.
File openFile(const std::string& path, const char* mode)
{
    File file(std::fopen(path.c_str(), mode), std::fclose);
    if (!file)
        failOn(path);
    return file;
}

// Ties the parser's number to a scope, so it is destroyed on each way out of listFrames(),
// exceptions included.
struct ParserHandle {
    const int value = StreamParser_Create(0);
    ~ParserHandle() { StreamParser_Destroy(value); }
};

/// One line of output, put together by hand: printf's formatting took a fifth of the time of listing a long recording.
class Line {
public:
    Line& operator<<(std::string_view text)
    {
        m_text.append(text);
        return *this;
    }
    Line& operator<<(int value) { return number(value, 0); }

    /// As printf's "%0*d".
    Line& number(int value, int width)
    {
        // Enough for the longest magnitude, the 10 digits of 2147483648; the sign goes straight
        // into the text.
        char digits[16];
        // Negated as unsigned, because the smallest int has no positive counterpart and negating
        // it as an int would overflow.
        const auto magnitude = value < 0 ? 0 - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        const size_t count = std::to_chars(std::begin(digits), std::end(digits), magnitude).ptr - digits;
        // The sign takes one place of the width, as in printf: number(-5, 4) writes "-", then two
        // zeros, then "5", giving "-005".
        if (value < 0) {
            m_text.push_back('-');
            --width;
        }
        // Compared as int, since the width can be -1 here after a negative number with width 0. As
        // unsigned it would turn into a huge count of zeros.
        if (width > static_cast<int>(count))
            m_text.append(width - count, '0');
        m_text.append(digits, count);
        return *this;
    }

    // Writes the line in one call and empties the text, so the same object can take the next line.
    void put()
    {
        m_text.push_back('\n');
        std::fwrite(m_text.data(), 1, m_text.size(), stdout);
        m_text.clear();
    }

private:
    std::string m_text;
};

/// The parser files MPEG-1 video as MPEG-2: its sequence headers, which key pictures carry, tell them apart.
std::string videoCodecName(const ParserFrameInfo& frame)
{
    // Kept between calls: pictures without a sequence header take the answer of the last key
    // picture that had one.
    static bool mpeg1 = false;
    if (frame.encodeType != EncodeType::Mpeg2)
        return codecName(frame.frameType, frame.encodeType);
    // value_or() keeps the earlier answer when the payload does not settle the question.
    if (isKeyFrame(frame.frameSubType) && frame.payload)
        mpeg1 = Zarvo::MediaBase::isMpeg1Sequence({frame.payload, size_t(frame.payloadLength)}).value_or(mpeg1);
    return mpeg1 ? "mpeg1video" : codecName(frame.frameType, frame.encodeType);
}

void print(const ParserFrameInfo& frame)
{
    // Indexed by the number of the frame type, so the order must match the enumeration, and a new
    // type needs a name here.
    constexpr const char* kTypeNames[] = {"other", "video", "audio", "data"};

    // Static so that the text's memory is reused from frame to frame.
    static Line line;
    const std::string codec =
        frame.frameType == FrameType::Video ? videoCodecName(frame) : codecName(frame.frameType, frame.encodeType);
    line << kTypeNames[int(frame.frameType)] << " subtype=" << int(frame.frameSubType) << " codec=" << codec
         << " stream=" << int(frame.streamType) << " status=" << int(frame.frameStatus) << " seq=" << frame.sequence
         << " ts=" << frame.timestamp << " bytes=" << frame.payloadLength;
    if (frame.frameType == FrameType::Video)
        line << " size=" << frame.width << "x" << frame.height << " fps=" << frame.frameRate;
    if (frame.frameType == FrameType::Audio)
        line << " rate=" << frame.sampleRate << " bits=" << frame.bitsPerSample << " channels=" << frame.channels;
    // A year of 0 means that the frame carries no time, and the field is then left out. Otherwise
    // the parts are padded: 7 March 2024 at 9:05:00 gives 2024-03-07T09:05:00.
    if (const ParserDateTime& time = frame.dateTime; time.year != 0) {
        line << " time=";
        line.number(time.year, 4) << "-";
        line.number(time.month, 2) << "-";
        line.number(time.day, 2) << "T";
        line.number(time.hour, 2) << ":";
        line.number(time.minute, 2) << ":";
        line.number(time.second, 2);
    }
    line.put();
}

/// Why a file gave no frame, from what the parser's detector takes its first MiB to be.
std::string whyNoFrame(const std::string& path)
{
    constexpr size_t kProbeBytes = 1 << 20;
    std::vector<uint8_t> head(kProbeBytes);
    // Shrinks the buffer to what was read, so a short file is not probed with trailing zeros. The
    // file is opened anew because the listing has already read its own handle to the end.
    head.resize(std::fread(head.data(), 1, head.size(), openFile(path, "rb").get()));
    CLogicData probe;
    probe.input(head);
    switch (StreamTypeDetector().detect(probe)) {
    case StreamType::Unknown:
        return "no frame found: the parser detects no format that it knows";
    case StreamType::Mp4:
        return "MP4 is detected, but the parser does not read it";
    case StreamType::Asf:
        return "ASF is detected, but the parser does not read it";
    case StreamType::Matroska:
        return "Matroska is detected, but the parser does not read it";
    // The format is one that the parser may read, yet no usable frame came out, so nothing more
    // exact can be said.
    default:
        return "no frame found";
    }
}

void listFrames(const Options& options)
{
    const File input = openFile(options.input, "rb");
    // Opened after the input, so a mistyped input name does not empty an existing video file.
    // Without --video it is null, and the tests of `video` below skip the writing.
    const File video = options.videoOutput.empty() ? File(nullptr, nullptr) : openFile(options.videoOutput, "wb");
    const ParserHandle parser;

    bool anyFrame = false;
    const auto takeFrames = [&] {
        // One input can complete several frames or none, so frames are taken until the parser has
        // no more.
        for (ParserFrameInfo frame; StreamParser_GetFrame(parser.value, &frame) == kOk;) {
            print(frame);
            // Every record is printed, but only a usable one of a known type counts. A listing can
            // therefore print lines and still end in failure.
            anyFrame |= frame.usable() && frame.frameType != FrameType::Unknown;
            if (video && frame.frameType == FrameType::Video && frame.usable() && frame.payload)
                std::fwrite(frame.payload, 1, frame.payloadLength, video.get());
        }
    };
    for (;;) {
        // Read straight into the parser's window, which spares it a copy of every byte.
        uint8_t* const room = StreamParser_InputRoom(parser.value, options.chunkSize);
        // The room is asked for again at each turn, and null means that a chunk of this size does
        // not fit.
        if (!room)
            throw std::runtime_error("the parser has no room for " + std::to_string(options.chunkSize) + " bytes");
        const size_t size = std::fread(room, 1, options.chunkSize, input.get());
        if (size == 0)
            break;
        // Passes on the bytes really read, which are fewer than the chunk at the end of the file.
        const int result = StreamParser_InputData(parser.value, room, int(size));
        // A format that is not yet known is no failure: more input may settle it, so the loop goes
        // on.
        if (result != kOk && result != kTypeNotYetKnown)
            throw std::runtime_error(options.input + ": the parser failed with code " + std::to_string(result));
        takeFrames();
    }
    // fread() answers 0 for an error as well as for the end, and only ferror() tells them apart.
    if (std::ferror(input.get()))
        failOn(options.input);
    // The last frames of the file wait for the start of a next one.
    if (StreamParser_InputEnd(parser.value) == kOk)
        takeFrames();
    // The results of the single writes are not looked at; ferror() remembers their failures, and
    // the flush brings out those of bytes still buffered.
    if (video && (std::fflush(video.get()) != 0 || std::ferror(video.get())))
        failOn(options.videoOutput);
    // Checked last, because a short file may yield its only frame at the end of the input.
    if (!anyFrame)
        throw std::runtime_error(options.input + ": " + whyNoFrame(options.input));
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    CLI::App app("Prints one line for each frame record of a recording.");
    Zarvo::Programs::prepare(app, "zv-frames");
    app.add_option("FILE", options.input, "The recording")->required();
    // Must be positive: with a chunk of 0 bytes the first read would look like the end of the
    // file.
    app.add_option("--chunk", options.chunkSize, "Feed the parser this many bytes at a time")
        ->type_name("BYTES")
        ->check(CLI::PositiveNumber);
    app.add_option("--video", options.videoOutput, "Write the usable video payloads to this file")->type_name("OUT");
    if (const int status = Zarvo::Programs::parse(app, argc, argv); status >= 0)
        return status;

    // Whatever listFrames() throws becomes one line on stderr and status 1; lines already listed
    // stay printed.
    try {
        listFrames(options);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zv-frames: %s\n", error.what());
        return Zarvo::Programs::kFailed;
    }
}
