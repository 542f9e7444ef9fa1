// Converts a recording in any format that the stream parser detects into another container.

#include "CodecNames.h"
#include "CommandLine.h"
#include "infra/Buffer.h"
#include "infra/File.h"
#include "infra/LastError.h"
#include "infra/Print.h"
#include "streamconvertor/ConvertType.h"
#include "streamconvertor/SoundAhead.h"
#include "streamconvertor/StreamConvertor.h"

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
    // Empty means that no key was given, and the converter is then told of none.
    std::string key;
    std::string input;
    std::string output;
    // Picks the stream path in convert() for destinations that have both forms, and changes the
    // wording of whyNotOpened().
    bool stream = false;
};

using Converter = Component::TComPtr<IFileToFile>;

// Puts a failure before the conversion into words. It reads errno, so a caller must keep errno as
// the failed open left it.
std::string whyNotOpened(int code, const Options& options)
{
    // Copied before anything else, because the calls below may change errno or reuse the buffer
    // that strerror answers from.
    const std::string systemReason = std::strerror(errno);
    if (const ConvertType type = streamConvertType(options.destination);
        code == kUnsupported && (type == ConvertType::TsNew || type == ConvertType::PsNew))
        return "cannot convert to \"" + options.destination +
               "\": it runs on an application's own \"StreamParser\" and \"StreamPackage\" components";
    // With --stream and "mp4" this reads: cannot convert to "mp4" as a stream.
    if (code == kUnsupported)
        return "cannot convert to \"" + options.destination + "\"" + (options.stream ? " as a stream" : "");
    // The code does not tell which of the two files failed. An input that cannot be read is blamed
    // first; otherwise the output is.
    return (access(options.input.c_str(), R_OK) != 0 ? options.input : options.output) + ": " + systemReason;
}

/// What a converter found in the source, converted or not.
struct Found {
    bool pictures = false;
    bool sound = false;
    std::string videoCodec; ///< Empty where it has no name.
    std::string soundCodec;
};

// A template because file and stream converters are different interfaces that answer the same
// option keys. It is asked once the source has been read, since the answers come from what was
// found there.
template <class AnyConverter>
Found foundBy(const AnyConverter& converter)
{
    // An option that the converter does not answer counts as 0, the same as "not seen" or "no
    // codec".
    const auto option = [&](std::string_view key) {
        int64_t value = 0;
        return converter->getOption(key, value) ? value : 0;
    };
    // A code of 0 or less gives an empty name instead of "none", so that inBrackets() leaves the
    // brackets out of the message.
    const auto name = [](StreamParser::FrameType type, int64_t codec) {
        return codec > 0 ? Programs::codecName(type, static_cast<StreamParser::EncodeType>(codec)) : std::string();
    };
    // The parser files MPEG-1 video as MPEG-2; ffprobe names them apart.
    const int64_t videoCodec = option("videocodec");
    const bool mpeg1 = videoCodec == int64_t(StreamParser::EncodeType::Mpeg2) && option("mpeg1") != 0;
    // The values fill Found in the order of its fields. Swapping two fields of the same type there
    // would still compile and would mix up picture and sound.
    return {option("pictureseen") != 0, option("soundseen") != 0,
            mpeg1 ? std::string("mpeg1video") : name(StreamParser::FrameType::Video, videoCodec),
            name(StreamParser::FrameType::Audio, option("soundcodec"))};
}

// Makes " (aac)" of "aac" and nothing of an empty name, so callers can append the result without a
// test.
std::string inBrackets(const std::string& codec)
{
    return codec.empty() ? std::string() : " (" + codec + ")";
}

/// For a conversion that wrote nothing, from what the source held.
std::string whyNothingConverted(const Options& options, const Found& found)
{
    // A lowered copy for the comparisons only; the messages repeat the destination as the user
    // typed it.
    std::string destination = options.destination;
    // The unsigned char matters: tolower is undefined for negative values, which a plain char can
    // hold.
    std::ranges::transform(destination, destination.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool soundAlone = destination == "wav";
    // These destinations can start without a picture. For them, sound that was found but not
    // written points to its codec, not to missing pictures.
    const bool takesSoundAlone = soundAlone || destination == "zvps" || destination == "zav" || destination == "rtp";
    // The order of the tests decides the message. A silent video sent to wav stops here, while a
    // recording with sound that wav did not take falls to the next test.
    if (soundAlone && found.pictures && !found.sound)
        return options.destination + " holds sound alone, and " + options.input + " has none";
    if (found.sound && takesSoundAlone)
        return options.destination + " cannot carry the sound of " + options.input + inBrackets(found.soundCodec);
    // Reached only for destinations that need a picture first: a source with sound alone sent to
    // mp4 ends here.
    if (found.sound && !found.pictures)
        return options.destination + " begins with a picture, and " + options.input + " has none";
    return "nothing to convert in " + options.input;
}

// Callers that have not asked the converter what it found leave `found` at its default. The codec
// is then left out of the message, and kBadInput becomes "nothing to convert in IN", as for an
// empty file.
std::string whyNotConverted(int code, const Options& options, const Found& found = {})
{
    switch (code) {
    case kUnsupported:
        return options.destination + " cannot carry the video codec of " + options.input + inBrackets(found.videoCodec);
    case kBadInput:
        return whyNothingConverted(options, found);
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

/// Runs the conversion to its end or its first error. Pictures that the destination cannot carry are left out, and
/// the conversion goes on with the others.
int runToEnd(const Converter& converter, bool& picturesLeftOut)
{
    // Atomic because the callback may set these from another thread while the loop below polls
    // them.
    std::atomic<int> error = kOk;
    std::atomic<bool> refused = false;
    // The callback refers to this function's locals, so it must not run after the return. If
    // several errors arrive, the last one is kept.
    const auto onError = [&](int code) {
        if (code == kUnsupported)
            refused = true;
        else
            error = code;
        return 0;
    };
    // A refusal to start is a failure of the whole conversion, even with kUnsupported, which is
    // only noted when it comes through the callback.
    if (!converter->start(onError))
        return Infra::getLastErrorCode();

    // The carriage return redraws one line, which suits a terminal but would clutter a log.
    // Progress is still polled without a terminal, because it ends the loop.
    const bool showProgress = isatty(STDERR_FILENO);
    // Ends at 100 percent or at the first error, whichever is seen first, with a look every 50 ms.
    for (int percent = 0; percent < 100 && error == kOk;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        converter->getProgress(percent);
        if (showProgress)
            std::fprintf(stderr, "\r%3d%%", percent);
    }
    if (showProgress)
        std::fputc('\n', stderr);
    // Called after an error too. Both flags are read after it, so an error reported while the
    // converter finishes still counts.
    if (!converter->stop())
        return Infra::getLastErrorCode();
    picturesLeftOut = refused;
    return error.load();
}

/// A conversion that had to leave the sound out says so, and why; it succeeds all the same.
template <class AnyConverter>
void tellOfSoundLeftOut(const AnyConverter& converter, const Options& options)
{
    // An option that is refused and one that is 0 mean the same here: there is nothing to tell.
    int64_t leftOut = 0;
    if (!converter->getOption("soundleftout", leftOut) || leftOut == 0)
        return;
    const std::string sound = options.input + inBrackets(foundBy(converter).soundCodec);
    // Two causes need two messages: the sound arrived after the output had begun without it, or
    // the destination cannot hold its codec.
    if (int64_t late = 0; converter->getOption("soundlate", late) && late != 0)
        std::fprintf(stderr,
                     "zv-convert: %s has no sound: the sound of %s came after the %s stream had begun without it\n",
                     options.output.c_str(), sound.c_str(), options.destination.c_str());
    else
        std::fprintf(stderr, "zv-convert: %s has no sound: %s cannot carry the sound of %s\n", options.output.c_str(),
                     options.destination.c_str(), sound.c_str());
}

/// As does one whose pictures players will show with the pixels' shape that their codec states, where the source's
/// file states another.
template <class AnyConverter>
void tellOfShapeLeftOut(const AnyConverter& converter, const Options& options)
{
    if (int64_t leftOut = 0; converter->getOption("shapeleftout", leftOut) && leftOut != 0)
        std::fprintf(stderr,
                     "zv-convert: %s loses the shape of the pixels of %s: neither %s nor their codec%s can state it\n",
                     options.output.c_str(), options.input.c_str(), options.destination.c_str(),
                     inBrackets(foundBy(converter).videoCodec).c_str());
}

// The file path: the converter opens both files itself and works on its own, while runToEnd()
// waits for it. Every failure leaves as a runtime_error whose text main() prints.
void convertToFile(const Options& options)
{
    const Converter converter =
        Component::createComponentObject<IFileToFile>(Component::kLocalClass, {}, "UNKNOWN", options.destination);
    if (!converter->open(options.input, options.output))
        throw std::runtime_error(whyNotOpened(Infra::getLastErrorCode(), options));
    converter->setOption("convertmode", 1, 0);
    // Given between open() and the start inside runToEnd(), so the key is in place before the
    // first data is converted.
    if (!options.key.empty())
        converter->setExtInfo("encryptkey_aes", asBytes(options.key));

    bool picturesLeftOut = false;
    // The converter is asked what it found only now, after the run, when its answers can name the
    // codec that was in the way.
    if (const int code = runToEnd(converter, picturesLeftOut); code != kOk)
        throw std::runtime_error(whyNotConverted(code, options, foundBy(converter)));
    if (int64_t files = 0; converter->getOption("filecount", files) && files > 1)
        std::printf("The video format changes, so the recording is in %jd files.\n", files);
    // Missing pictures do not make the run fail: the exit status stays 0 and this note goes to
    // stderr.
    if (picturesLeftOut)
        std::fprintf(stderr, "zv-convert: %s lacks pictures of %s: %s cannot carry their codec\n",
                     options.output.c_str(), options.input.c_str(), options.destination.c_str());
    tellOfSoundLeftOut(converter, options);
    tellOfShapeLeftOut(converter, options);
}

using StreamConverter = Component::TComPtr<IStreamToStream>;

/// Moves all that is ready into the file. False when there was nothing.
bool drain(const StreamConverter& converter, Infra::CFile& output, const Options& options)
{
    bool found = false;
    // `found` is set in the loop's step, so only after a block was fetched and wholly written.
    for (DataPtr block; converter->getOutput(block); found = true) {
        // A short write, as on a full disk, counts as a failure. The signed size keeps a negative
        // result from being compared as a huge unsigned number.
        if (output.write(block->bytes()) != std::ssize(block->bytes()))
            throw std::runtime_error(whyNotConverted(kWriteFailed, options));
    }
    return found;
}

// Feeds the input in chunks and drains after each, so output does not pile up in the converter. It
// closes the output itself; the caller may only move the file into place after it returns.
void pump(const StreamConverter& converter, Infra::CFile& input, Infra::CFile& output, const Options& options)
{
    // The result is ignored on purpose: output that is ready before any input does not show that
    // something was converted.
    drain(converter, output, options);
    bool converted = false;
    // 128 KiB, or 131072 bytes, is the most that one turn reads; the last turn passes on just the
    // `count` bytes it got.
    Memory::CPageAlignedBytes buffer(size_t{128} * 1024);
    const MutableByteView chunk = buffer.view();
    for (int64_t count = 0; (count = input.read(chunk)) > 0;) {
        // The parser refuses bytes for as long as it does not know their format, and catches up later.
        if (!converter->inputData(chunk.first(count)) && Infra::getLastErrorCode() != kBadInput)
            throw std::runtime_error(whyNotConverted(Infra::getLastErrorCode(), options));
        converted |= drain(converter, output, options);
    }
    // read() ends the loop both at the end of the file and on an error. A position short of the
    // length means the latter.
    if (input.getPosition() < input.getLength())
        throw std::runtime_error(whyNotConverted(kCannotOpenFile, options));
    // Tells the converter that nothing follows, so it can release what it still holds; the drain
    // after it collects that.
    if (!converter->inputEnd())
        throw std::runtime_error(whyNotConverted(Infra::getLastErrorCode(), options, foundBy(converter)));
    converted |= drain(converter, output, options);
    // Checked because a write error may show only when the file is closed.
    if (!output.close())
        throw std::runtime_error(whyNotConverted(kWriteFailed, options));
    // Comes last, since a short recording may give its first output only at the end of the input.
    if (!converted)
        throw std::runtime_error(whyNotConverted(kBadInput, options, foundBy(converter)));
}

void convertToStream(const Options& options)
{
    const StreamConverter converter =
        Component::createComponentObject<IStreamToStream>(Component::kLocalClass, {}, "UNKNOWN", options.destination);
    // Other destinations ignore these; a converter that could not be set up refuses them. The sound's clock is its
    // sampling rate, and sound other than G.711 takes the payload type after the video's.
    if (!converter->setRtpParam("package_rtp_payload_type", 96) ||
        !converter->setRtpParam("package_rtp_audio_payload_type", 8))
        throw std::runtime_error(whyNotOpened(kUnsupported, options));
    if (!options.key.empty())
        converter->setExtInfo("encryptkey_aes", asBytes(options.key));
    // The whole file is there to be read ahead, and its output is not watched as it is written: the first pictures may
    // wait for sound that comes later than a live stream could wait for.
    if (const std::optional<int64_t> wait = soundWaitFor(options.input)) {
        // The wait is counted in ticks, 90 to a millisecond, and the option takes milliseconds:
        // 45000 ticks become 500. The division drops a remainder.
        constexpr int64_t kTicksPerMs = 90;
        converter->setOption("soundwait", static_cast<int>(*wait / kTicksPerMs), 0);
    }

    Infra::CFile input;
    Infra::CFile output;
    if (!input.open(options.input, Infra::CFile::kRead))
        throw std::runtime_error(whyNotOpened(kCannotOpenFile, options));
    // A file that was there stays as it was until the conversion has succeeded.
    const std::string staged = Infra::stagingFileFor(options.output);
    // What a failed conversion leaves is not the file that was asked for.
    const auto abandon = [&] {
        // Closed before it is removed, so no open handle is left on the discarded file.
        output.close();
        Infra::removeWrittenFile(staged);
    };
    if (!output.open(staged, Infra::CFile::kWrite | Infra::CFile::kCreate)) {
        // Removing the file may change errno, which whyNotOpened() reads for its message, so it is
        // saved and put back.
        const int reason = errno;
        // Where the staged name is the output itself, a failed open must not delete what already
        // stands there.
        if (staged != options.output)
            Infra::removeWrittenFile(staged);
        errno = reason;
        throw std::runtime_error(whyNotOpened(kCannotOpenFile, options));
    }
    try {
        pump(converter, input, output, options);
    } catch (const std::runtime_error&) {
        // The same exception goes on afterwards, so the user reads the reason found in pump().
        abandon();
        throw;
    }
    // Until this succeeds the output's old content is untouched, and the notes about lost sound or
    // shape wait for it.
    if (!Infra::placeStagedFile(staged, options.output)) {
        abandon();
        throw std::runtime_error(whyNotConverted(kWriteFailed, options));
    }
    tellOfSoundLeftOut(converter, options);
    tellOfShapeLeftOut(converter, options);
}

void convert(const Options& options)
{
    // The three key sizes of AES, in bytes; 0 means no key.
    if (const size_t size = options.key.size(); size != 0 && size != 16 && size != 24 && size != 32)
        throw std::runtime_error("a key has 16, 24 or 32 characters");
    std::error_code unknown;
    // With an error code passed in, a missing file does not answer 0 but the largest value. It
    // passes this test and is reported when it is opened, with the system's reason.
    if (std::filesystem::file_size(options.input, unknown) == 0)
        throw std::runtime_error(whyNotConverted(kBadInput, options));
    // Must come before any file is opened for writing, which could destroy the recording. It
    // compares the files and not the spelling, so a link to the input is caught; an output that
    // does not exist yet gives false.
    if (std::filesystem::equivalent(options.input, options.output, unknown))
        throw std::runtime_error("IN and OUT are the same file");

    registerComponents();
    // Names without a file form, such as ts, take the stream path with or without --stream.
    if (options.stream || fileConvertType(options.destination) == ConvertType::None)
        convertToStream(options);
    else
        convertToFile(options);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    CLI::App app("Converts a recording into another container. Where the video format changes, an MP4 or MOV goes on "
                 "in a new file: OUT_1, OUT_2, ...");
    Programs::prepare(app, "zv-convert");
    app.add_option("--to", options.destination,
                   "A file: mp4, mp464, mp4noseek, mov, mov64, wav\n"
                   "A file or a stream: asf, avi, flv, zav, zvps\n"
                   "A stream: ts, ps, gdps, gaysps, rtp (each packet behind its 16-bit length)")
        ->type_name("NAME")
        ->required()
        ->check([](const std::string& name) {
            // Accepts a name that has either form. Whether it fits --stream is not settled here:
            // "mp4" with that flag passes and is refused in convertToStream().
            const bool known =
                fileConvertType(name) != ConvertType::None || streamConvertType(name) != ConvertType::None;
            return known ? std::string() : "no such destination: " + name;
        });
    app.add_flag("--stream", options.stream, "Write the stream form, whose header is never completed");
    app.add_option("--key", options.key, "The AES key of an encrypted recording");
    app.add_option("IN", options.input, "The recording")->required();
    app.add_option("OUT", options.output, "The file to write")->required();
    // Silences the kit's own printing, leaving stderr to this program's progress and messages.
    Infra::setPrintLevel(Infra::PrintLevel::Off);

    // Only -1 goes on; help and the version end with 0 and bad usage with 2.
    if (const int status = Programs::parse(app, argc, argv); status >= 0)
        return status;
    try {
        convert(options);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zv-convert: %s\n", error.what());
        return Programs::kFailed;
    }
}
