#pragma once

#include "streampackage/mp4/Box.h"
#include "streampackage/mp4/TrackInfo.h"

namespace Zarvo::StreamPackage {

/// The "stsd" box of a track: its codec, and the configuration that the decoder needs. One thread at a time.
class CBox_stsd {
public:
    /// H.264 takes its parameter sets from `firstFrame`.
    CBox_stsd(const Mp4TrackInfo& track, ByteView firstFrame);

    /// MPEG-4 Visual keeps its configuration headers here rather than in the samples. Answers the rest of the frame.
    ByteView takeConfiguration(ByteView keyFrame);

    /// MPEG-2 video states its first sequence header here too, and keeps it in the samples.
    void copySequenceHeader(ByteView keyFrame);

    void Write(ByteWriter& out, BoxVariant variant) const;

private:
    void writeVisualEntry(ByteWriter& out) const;
    void writeAudioEntry(ByteWriter& out, BoxVariant variant) const;
    void writeAvcConfiguration(ByteWriter& out) const;
    void writeElementaryStreamDescriptor(ByteWriter& out) const;

    Mp4TrackInfo m_track;
    Bytes m_sps;
    Bytes m_pps;
    Bytes m_decoderSpecificInfo;
    bool m_hasObjectLayer = false;
};

} // namespace Zarvo::StreamPackage
