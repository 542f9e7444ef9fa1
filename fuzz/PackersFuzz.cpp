// Any frame records into any packer, or into one of the converter's own TS and PS writers. An input is a byte that
// chooses which, three of RTP settings, then the frames: their fields, their bytes, and how often those are repeated.

#include "mediabase/ByteReader.h"
#include "mediabase/Checksums.h"
#include "streamconvertor/formats/StreamConv.h"

#include <cstdlib>

using namespace Zarvo;
using namespace Zarvo::StreamPackage;
using StreamConvertor::ConvertType;

namespace {

struct Frame {
    PackageFrameInfo record;
    Bytes payload;
};

/// 255 stands for a number that nothing expects.
uint32_t readSmallNumber(MediaBase::ByteReader& in)
{
    const uint8_t value = in.u8();
    return value == 0xFF ? in.be32() : value;
}

Frame readFrame(MediaBase::ByteReader& in)
{
    Frame frame{{.frameType = FrameType(in.u8() % 4), .frameSubtype = FrameSubType(in.u8())}};
    PackageFrameInfo& record = frame.record;
    record.encodeType = EncodeType(in.u8());
    record.frameRate = readSmallNumber(in);
    record.width = record.bitsPerSample = readSmallNumber(in);
    record.height = record.channels = readSmallNumber(in);
    record.sampleRate = in.be16();
    record.timestamp = in.be16();
    const size_t size = in.u8();
    const size_t repeats = in.u8();
    const ByteView bytes = in.bytes(size);
    for (size_t i = 0; i <= repeats; ++i)
        append(frame.payload, bytes);
    return frame;
}

/// Reads every byte, so that the sanitizer checks the piece.
void touch(const PackageOutputInfo& piece)
{
    [[maybe_unused]] static volatile uint8_t sum;
    sum = MediaBase::sum8(piece.bytes());
}

void pack(ContainerType type, const PackageRtpParam& rtp, const std::vector<Frame>& frames)
{
    const PackageCallbacks callbacks{.output = [](PackageOutputInfo* piece, void*) { touch(*piece); }};
    const PackagePtr packer(StreamPackage_Create(type, &callbacks));
    if (!packer)
        return;
    const PackageStartInfo start;
    StreamPackage_SetRtpParam(packer.get(), 0, &rtp, sizeof rtp);
    StreamPackage_Start(packer.get(), type == ContainerType::Rtp || rtp.allOutputFlag ? &start : nullptr);
    for (const Frame& frame : frames) {
        PackageFrameInfo record = frame.record;
        record.setPayload(frame.payload);
        StreamPackage_InputFrame(packer.get(), &record);
    }
    // A packer may fail its stop only to say that it could not place what it was given, such as sound with no
    // picture to follow.
    if (const int stopped = StreamPackage_Stop(packer.get()); stopped != kOk && stopped != kFailed)
        std::abort();
}

void convert(ConvertType type, const std::vector<Frame>& frames)
{
    StreamConvertor::CConvertOutput output{StreamConvertor::ConvertOutputProc(touch)};
    const auto converter = createConverter(type, output);
    converter->openOutput(0);
    for (const auto& [record, payload] : frames) {
        StreamParser::ParserFrameInfo frame{.frameType = record.frameType,
                                            .frameSubType = record.frameSubtype,
                                            .encodeType = record.encodeType,
                                            .frameRate = int32_t(record.frameRate),
                                            .sampleRate = int32_t(record.sampleRate),
                                            .bitsPerSample = int32_t(record.bitsPerSample),
                                            .channels = int32_t(record.channels)};
        frame.setPayload(payload);
        converter->inputFrame(frame);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static constexpr uint8_t kFiller[256] = {};
    constexpr size_t kContainerTypes = size_t(ContainerType::ZvavAlt) + 1;
    constexpr ConvertType kWriters[] = {ConvertType::Ts, ConvertType::Ps, ConvertType::GdPs, ConvertType::GaysPs};

    MediaBase::ByteReader in({data, size});
    const size_t target = in.u8() % (kContainerTypes + std::size(kWriters));
    PackageRtpParam rtp{.maxPacketLength = readSmallNumber(in), .extensionData = kFiller, .customData = kFiller};
    rtp.customDataLength = in.u8();
    rtp.extensionLength = in.u8();
    rtp.allOutputFlag = rtp.extensionLength >> 1 & 1;

    std::vector<Frame> frames;
    while (!in.atEnd())
        frames.push_back(readFrame(in));
    if (target < kContainerTypes)
        pack(ContainerType(target), rtp, frames);
    else
        convert(kWriters[target - kContainerTypes], frames);
    return 0;
}
