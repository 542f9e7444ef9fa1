#pragma once

#include "infra/LastError.h"
#include "streamconvertor/StreamConvertor.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/Sound.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>

#include <cstdio>

/// Driving the converter's components, and judging what they write.
namespace Zarvo::Test {

using namespace StreamConvertor;

inline const std::string kKey = "0123456789abcdef";

template <class Interface>
Component::TComPtr<Interface> converterTo(std::string_view destination, std::string_view source = "UNKNOWN")
{
    registerComponents();
    return Component::createComponentObject<Interface>(Component::kLocalClass, {}, source, destination);
}

/// Feeds the stream in pieces that ignore its frames. Answers the last piece's error, or kOk.
template <class Interface>
int feed(const Component::TComPtr<Interface>& converter, ByteView stream)
{
    bool accepted = true;
    for (size_t at = 0; at < stream.size(); at += 1400)
        accepted = converter->inputData(stream.subspan(at, std::min<size_t>(1400, stream.size() - at)));
    return accepted ? kOk : Infra::getLastErrorCode();
}

/// The frames, each with the check value that a camera sends for kKey. That is the CRC-32 of the key's MD5 in
/// upper-case digits, "ZVAV", and the record's two free bytes.
inline Bytes withKeyCheck(const std::vector<Bytes>& frames)
{
    Bytes stream;
    MediaBase::ByteWriter out(stream);
    for (const Bytes& bytes : frames) {
        const MediaBase::ZVAVFrame frame = MediaBase::parseZVAVFrame(bytes).value();
        Bytes extensions = copyOf(frame.extensions);
        append(extensions, fromHex("b3 08 9330 1234 53f8"));
        MediaBase::writeZVAVFrame(out, frame.header, extensions, frame.body);
    }
    return stream;
}

/// ffprobe's values for a stream such as "v", with commas between them.
inline std::string probe(const std::string& path, const std::string& stream, const std::string& entries)
{
    const std::string line = outputOf("ffprobe -v error -of csv=p=0 -select_streams " + stream +
                                      " -show_entries stream=" + entries + " " + path);
    return line.substr(0, line.find('\n'));
}

/// A pixel's width by its height, as GStreamer's decoder gives out the pictures; 0 where it states none.
inline double pixelAspectInGStreamer(const std::string& path)
{
    const std::string printed =
        outputOf("timeout 120 gst-launch-1.0 -v filesrc location=" + path + " ! decodebin ! video/x-raw ! fakesink");
    const std::string field = "pixel-aspect-ratio=(fraction)";
    const size_t at = printed.rfind(field);
    int width = 0;
    int height = 0;
    if (at == std::string::npos || std::sscanf(printed.c_str() + at + field.size(), "%d/%d", &width, &height) != 2 ||
        height == 0)
        return 0;
    return double(width) / height;
}

/// The file's sound as ffmpeg decodes it, without an error line.
inline std::vector<int16_t> samplesOf(const std::string& path, const std::string& inputArguments = "")
{
    const ProcessResult decoded = run(kFfmpeg + inputArguments + " -i " + path + " -vn -f s16le -");
    EXPECT_EQ(decoded.err, "");
    std::vector<int16_t> samples(decoded.out.size() / 2);
    std::ranges::copy(decoded.out, reinterpret_cast<char*>(samples.data()));
    return samples;
}

/// Two seconds of A-law in which a tone sets in after one.
inline Bytes toneFromSecondOne()
{
    Bytes alaw(8000, 0xD5);
    append(alaw, readFile(toneFixture("alaw", 8000, 1)));
    return alaw;
}

} // namespace Zarvo::Test
