// The converter's three flavours of the MPEG-2 program stream. Each is for one thread at a time.
#pragma once

#include "streamconvertor/audio/MpegAudioTrack.h"
#include "streampackage/WaitingPictures.h"
#include "streampackage/ps/PsWriters.h"

namespace Zarvo::StreamConvertor {

using MediaBase::ByteWriter;

/// Writes the pack for each frame. The first call is for a key frame.
class IPSPackaging {
public:
    virtual ~IPSPackaging() = default;

    virtual void packVideoKeyFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) = 0;
    virtual void packVideoFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) = 0;

    /// Writes nothing for sound that the flavour cannot carry, or that is still in the encoder. Every 25th frame
    /// `withMap` repeats the stream map, except in "gaysps".
    virtual void packAudioFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out, bool withMap) = 0;

    /// Sound that comes before the first picture tells what the map names.
    virtual void observeAudio(const StreamParser::ParserFrameInfo& /*frame*/) {}

    /// What the sound's encoder still holds at the end of the input.
    virtual void packAudioEnd(ByteWriter& /*out*/) {}
};

/// "ps": MPEG audio and AAC pass as they are; other sound becomes MPEG audio. Pictures and sound keep the source's
/// times where it has them.
class CStdPSPackaging : public IPSPackaging {
public:
    void packVideoKeyFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) override;
    void packVideoFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) override;
    void packAudioFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out, bool withMap) override;
    void observeAudio(const StreamParser::ParserFrameInfo& frame) override { m_audio.observe(frame); }
    void packAudioEnd(ByteWriter& out) override;

private:
    static constexpr uint32_t kPtsLead = 3600;

    /// `presentationTime` is the source's time of the sound that the frames begin with, or -1.
    void packSound(const CMpegAudioTrack::Frames& sound, int64_t presentationTime, ByteWriter& out, bool withMap);

    void writeStreamMap(ByteWriter& out) const;
    void beginPicture(const StreamParser::ParserFrameInfo& frame, ByteWriter& out);
    void writePicture(ByteView picture, ByteWriter& out);

    StreamPackage::CPsWriter m_writer{kPtsLead, 0};
    uint64_t m_mapRequests = 0;
    CMpegAudioTrack m_audio;
    std::optional<int64_t> m_firstDecodeTime;  ///< On the source's clock, where it has one.
    std::optional<uint32_t> m_audioStart;      ///< The PTS of the first sound.
    std::optional<uint32_t> m_heldBack;        ///< Ticks of pictures that a decoder holds back, for untimed pictures.
    StreamPackage::CWaitingPictures m_waiting; ///< While the first sound, due before them, is encoded.
};

/// "gdps": no system header, and video packets padded to whole words. Sound passes as it is, announced as G.711, and
/// every frame of it counts as 36 ms.
class CGDPSPackaging : public IPSPackaging {
public:
    void packVideoKeyFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) override;
    void packVideoFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) override;
    void packAudioFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out, bool withMap) override;

private:
    static constexpr uint32_t kPtsLead = 60'000;
    static constexpr uint8_t kPackStuffing = 2;

    void writeStreamMap(ByteWriter& out) const;
    void writePicture(ByteView picture, ByteWriter& out) const;

    StreamPackage::CPsWriter m_writer{kPtsLead, 0};
    uint64_t m_mapRequests = 0;
    uint32_t m_audioPts = kPtsLead;
};

/// "gaysps": G.729, G.723, G.722.1 and G.711 at 8 kHz pass as they are; other G.711 and 16-bit PCM become A-law.
class CGAYSPackaging : public IPSPackaging {
public:
    void packVideoKeyFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) override;
    void packVideoFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) override;
    void packAudioFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out, bool withMap) override;

private:
    ByteView soundOf(const StreamParser::ParserFrameInfo& frame);
    void writeHeaders(ByteWriter& out) const;

    StreamPackage::CGaysPsWriter m_writer;
    std::optional<StreamParser::EncodeType> m_audioCodec; ///< Of the last sound that was written.
    CAudioToG711A m_alaw;
};

} // namespace Zarvo::StreamConvertor
