#pragma once

#include "streampackage/SoundBeforePictures.h"
#include "streampackage/ps/PsWriters.h"

namespace Zarvo::StreamPackage {

/// One flavour of the program stream: it writes the pack for each frame. One thread at a time.
class IPSPackaging {
public:
    virtual ~IPSPackaging() = default;

    virtual void PackKeyFrame(const PackageFrameInfo& frame, ByteWriter& out) = 0;
    virtual void PackFrame(const PackageFrameInfo& frame, ByteWriter& out) = 0;

    /// Writes nothing, and answers false, for a codec that the flavour does not carry.
    virtual bool PackAudio(const PackageFrameInfo& frame, ByteWriter& out) = 0;

    /// What is left at the end of the input.
    virtual void PackEnd(ByteWriter& /*out*/) {}

    /// Bytes that the flavour holds back, which the next frame may write too.
    virtual size_t HeldSize() const { return 0; }

    /// Whether the flavour itself holds the first pictures back for untimed sound, which starts where they are decoded;
    /// else that sound must come ahead of a first picture that a decoder holds back.
    virtual bool HoldsPicturesForUntimedSound() const { return false; }

    /// Of a frame of AAC or MPEG audio, in 90 kHz ticks: by the headers of the frames that it holds, or else as one of
    /// the codec's frames in the format stated. 0 for other codecs and for a format that is neither read nor stated.
    static uint64_t AudioDuration(const PackageFrameInfo& frame);
};

} // namespace Zarvo::StreamPackage
