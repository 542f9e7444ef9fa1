#pragma once

#include "streamconvertor/ConvertOutput.h"
#include "streamconvertor/ConvertType.h"
#include "streampackage/StreamPackage.h"
#include "streampackage/WaitForSound.h"
#include "streamparser/ParserFrameInfo.h"

namespace Zarvo::StreamConvertor {

/// The parsed frames that wait for the first sound.
using CWaitForSound =
    StreamPackage::TWaitForSound<StreamParser::ParserFrameInfo, &StreamParser::ParserFrameInfo::payloadBytes,
                                 &StreamParser::ParserFrameInfo::setFrameAndPayload>;

/// Turns parsed frames into one destination format and writes that to its output. One thread at a time.
class IStreamConv {
public:
    virtual ~IStreamConv() = default;

    /// One value for a whole family: Mp4 for every MP4 and MOV variant, Ps for every flavour of our own PS writer.
    virtual ConvertType getType() const = 0;

    /// Opens the output and writes what comes before the first frame.
    virtual ConvertResult openOutput(int preheaderlen) = 0;

    /// False when the frame was dropped.
    virtual bool inputFrame(const StreamParser::ParserFrameInfo& frame) = 0;

    /// The codec of the sound that the source's own tables name, before or beside its first frames: a writer whose
    /// tables go out before the sound comes names it in them.
    virtual void declareAudio(StreamParser::EncodeType /*codec*/) {}

    /// For a source read from storage whose first sound comes that late: a writer that holds its first pictures for
    /// that sound may hold them up to `ticks` of 90 kHz. Before the first frame.
    virtual void waitForSoundUpTo(int64_t /*ticks*/) {}

    /// Writes the frames that it held back to see what follows them. True when it wrote sound that waited for a
    /// picture that never came.
    virtual bool flush() { return false; }

    /// Writes what comes after the last frame.
    virtual ConvertResult finish() { return kOk; }

    virtual void setConvertMode(int /*mode*/, int /*extra*/) {}

    /// Whether it wrote sound that waited for the first picture, when that picture came.
    virtual bool wroteEarlySound() const { return false; }

    /// Whether the source's pictures were all refused, since the destination cannot carry their codec.
    virtual bool refusedEveryPicture() const { return false; }

    /// Whether sound was left out because it came after the output had begun with a header that states no sound.
    virtual bool leftOutLateSound() const { return false; }

    /// Whether pictures went out whose pixels' shape, which the source's container states, neither the destination's
    /// container nor their codec's headers could state.
    virtual bool leftOutPixelShape() const { return false; }

    /// Null for a converter that writes its format itself.
    virtual StreamPackage::PackageHandle packer() const { return nullptr; }
};

/// Null for a type without a converter. The output must outlive it.
std::unique_ptr<IStreamConv> createConverter(ConvertType type, CConvertOutput& output);

} // namespace Zarvo::StreamConvertor
