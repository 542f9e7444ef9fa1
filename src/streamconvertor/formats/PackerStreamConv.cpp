/*
 * Turns parsed frames into packer records and hands them to a container packer, whose finished
 * blocks come back through a callback into the converter's output. A record is either the frame as
 * it stands or, for sound that goes through a decoding stage, 16-bit PCM. Packing needs a started
 * packer, so startPacker() comes before any pack(), and finish() stops the packer and lets go of
 * it. Failures to store the result are marked on the output as well as, or instead of, being
 * returned.
 */
#include "streamconvertor/formats/PackerStreamConv.h"

#include "streamconvertor/audio/AudioStages.h"

namespace Zarvo::StreamConvertor {

using StreamPackage::PackageFrameInfo;
using StreamParser::FrameSubType;
using StreamParser::ParserFrameInfo;

namespace {

// `output` is the `user` pointer that startPacker() sets in the callbacks, so the two must agree
// on the type: the cast checks nothing.
void writeBlock(StreamPackage::PackageOutputInfo* block, void* output)
{
    static_cast<CConvertOutput*>(output)->write(*block);
}

FrameSubType plainSubtype(FrameSubType subtype)
{
    if (StreamParser::isKeyFrame(subtype))
        return FrameSubType::I;
    return subtype == FrameSubType::PVariant1 ? FrameSubType::P : subtype;
}

} // namespace

// Returns kOk even when stopping fails: the failure is told through the output alone. Without a
// packer it does nothing, so a second call is harmless.
ConvertResult CPackerStreamConv::finish()
{
    if (m_packer && StreamPackage_Stop(m_packer.get()) != StreamPackage::kOk)
        m_output.fail();
    // Comes after the stop, which still needs the handle.
    m_packer.reset();
    return kOk;
}

ConvertResult CPackerStreamConv::startPacker(const StreamPackage::PackageStartInfo* startInfo)
{
    // The output opens before the packer exists, so that no block can arrive without a place to
    // go.
    if (!m_output.open())
        return kCannotOpenFile;
    const StreamPackage::PackageCallbacks callbacks{.user = &m_output, .output = writeBlock};
    m_packer.reset(createPacker(callbacks));
    return StreamPackage_Start(m_packer.get(), startInfo) == StreamPackage::kOk ? kOk : kNoHandle;
}

StreamPackage::PackageHandle CPackerStreamConv::createPacker(const StreamPackage::PackageCallbacks& callbacks) const
{
    return StreamPackage_Create(m_container, &callbacks);
}

// A full file also marks the output as failed; any other refusal shows only in the result, so the
// caller decides whether to go on.
bool CPackerStreamConv::pack(const PackageFrameInfo& record)
{
    const int result = StreamPackage_InputFrame(m_packer.get(), &record);
    if (result == StreamPackage::kFileFull)
        m_output.fail();
    return result == StreamPackage::kOk;
}

bool CPackerStreamConv::packAsPcm(const ParserFrameInfo& frame, CAudioToPCM& stage, int sampleRate)
{
    stage.configure(sampleRate, 1);
    return packPcm(frame, stage);
}

bool CPackerStreamConv::packPcm(const ParserFrameInfo& frame, CAudioToPCM& stage)
{
    // A stage that gives nothing yields an empty view, and the frame then ends in false without
    // reaching the packer. The rate, channels and speakers are read after the conversion, so they
    // describe the stage as this frame left it.
    const ByteView samples = stage.convert(frame).value_or(ByteView());
    PackageFrameInfo record{.frameType = StreamParser::FrameType::Audio,
                            .encodeType = StreamParser::EncodeType::Pcm16,
                            .sampleRate = static_cast<uint32_t>(stage.outputRate()),
                            .bitsPerSample = 16,
                            .channels = static_cast<uint32_t>(stage.channels()),
                            .speakers = stage.speakers()};
    record.presentationTime = frame.presentationTime;
    record.setPayload(samples);
    return record.dataLength != 0 && pack(record);
}

PackageFrameInfo CPackerStreamConv::videoRecord(const ParserFrameInfo& frame)
{
    // Negative values become 0 before the casts where std::max stands, since -1 would otherwise
    // turn into 4294967295. The times stay signed and pass as they are.
    PackageFrameInfo record{.frameType = StreamParser::FrameType::Video,
                            .frameSubtype = plainSubtype(frame.frameSubType),
                            .encodeType = frame.encodeType,
                            .width = static_cast<uint32_t>(frame.width),
                            .height = static_cast<uint32_t>(frame.height),
                            .pixelAspectWidth = static_cast<uint32_t>(std::max(frame.pixelAspectWidth, 0)),
                            .pixelAspectHeight = static_cast<uint32_t>(std::max(frame.pixelAspectHeight, 0)),
                            .frameRate = static_cast<uint32_t>(frame.frameRate),
                            .deinterlace = static_cast<uint32_t>(frame.deinterlace),
                            .frameDuration = static_cast<uint32_t>(std::max(frame.frameDuration, 0)),
                            .presentationTime = frame.presentationTime,
                            .decodeTime = frame.decodeTime,
                            .reorderFrames = static_cast<uint32_t>(std::max(frame.reorderFrames, 0)),
                            .picturesLeftOut = static_cast<uint32_t>(std::max(frame.picturesLeftOut, 0))};
    record.setPayload(frame.payloadBytes());
    return record;
}

PackageFrameInfo CPackerStreamConv::audioRecord(const ParserFrameInfo& frame)
{
    PackageFrameInfo record{.frameType = StreamParser::FrameType::Audio,
                            .encodeType = frame.encodeType,
                            .sampleRate = static_cast<uint32_t>(frame.sampleRate),
                            .bitsPerSample = static_cast<uint32_t>(frame.bitsPerSample),
                            .channels = static_cast<uint32_t>(frame.channels),
                            .speakers = frame.channelMask};
    record.presentationTime = frame.presentationTime;
    record.setPayload(frame.payloadBytes());
    return record;
}

} // namespace Zarvo::StreamConvertor
