// The stages that bring a source's audio into the form that a container takes. Each is for one thread
// at a time. What a stage answers is valid until its next call; nothing means that it cannot use the frame.
#pragma once

#include "streamconvertor/audio/AacEncoder.h"
#include "streamconvertor/audio/CodecDecoder.h"
#include "streamconvertor/audio/Mp2Encoder.h"
#include "streamparser/ParserFrameInfo.h"

#include <optional>

namespace Zarvo::StreamConvertor {

/// A frame's sound as 16-bit samples, interleaved.
struct Samples {
    PcmView pcm;
    int sampleRate = 0;
    int channels = 0;
    uint64_t speakers = 0; ///< Of the channels, as the bits of the wave format's mask; 0 where none are named.

    /// How long they last, in ticks of 90 kHz; 0 where the rate is not known.
    int64_t ticks() const;
};

/// To 16-bit PCM of a given rate and channel count. It follows changes in the rate and channels of its input.
class CAudioToPCM {
public:
    /// A rate or count of 0 takes that of the first input that decodes, and keeps it.
    void configure(int outputRate, int channels);
    int outputRate() const { return m_outputRate; }
    int channels() const { return m_channels; }
    /// Of the channels given out, as the bits of the wave format's mask: the input's where they are kept, else none.
    uint64_t speakers() const { return m_speakers; }

    std::optional<PcmView> convertToSamples(const StreamParser::ParserFrameInfo& frame);

    /// The same as little-endian bytes.
    std::optional<ByteView> convert(const StreamParser::ParserFrameInfo& frame);

private:
    int m_outputRate = 0;
    int m_channels = 0;
    uint64_t m_speakers = 0;
    CCodecDecoder m_codecDecoder;
    CResampler m_resampler;
    Pcm m_decoded;
    Pcm m_resampled;
    Bytes m_output;
};

/// To AAC-LC in ADTS frames.
class CAudioToAAC {
public:
    /// Frames of another rate are encoded as if they had this one; those with other channels are refused.
    AacResult open(const AacEncoderConfig& config);
    bool isOpen() const { return m_encoder.isOpen(); }
    int outputRate() const { return m_encoder.sampleRate(); }

    /// The frame's sound, for `encode`; valid until the next call. Nothing when it cannot be decoded.
    std::optional<Samples> decode(const StreamParser::ParserFrameInfo& frame);

    /// The ADTS frames that these samples complete, often none.
    std::optional<ByteView> encode(const Samples& samples);

    /// Answers the frames that the encoder still held.
    ByteView close();

    /// As `close`, and opens the encoder again as before, for sound that comes apart from that before: its first
    /// frame begins with the first sample that follows.
    ByteView restart();

    /// Per channel, of all the frames since the encoder was opened.
    uint64_t samplesOut() const { return m_encoder.samplesOut(); }

    /// Per channel: how many samples at the end of the frames given only fill the last one.
    uint32_t padding() const { return m_encoder.padding(); }

private:
    CAacEncoder m_encoder;
    AacEncoderConfig m_config;
    CCodecDecoder m_codecDecoder;
    Pcm m_decoded;
    Bytes m_output;
};

/// To MPEG Audio Layer II at 32 kbit/s. Frames that are MPEG audio already pass unchanged.
class CAudioToMpeg2 {
public:
    /// More than two channels are mixed into two.
    bool configure(int outputRate, int channels);
    bool isConfigured() const { return m_blockSize != 0; }
    int channels() const { return m_channels; }

    /// The frames that this input completes, often none. A frame leaves once a sample behind it has come.
    std::optional<ByteView> encode(const StreamParser::ParserFrameInfo& frame);

    /// The same in two steps, for sound that is not MPEG audio already: its samples at the output's rate and channels,
    /// valid until the next call, then the frames that they complete.
    std::optional<PcmView> decode(const StreamParser::ParserFrameInfo& frame);
    std::optional<ByteView> encode(PcmView samples);

    /// For a writer that cannot start the pictures later by the encoder's delay: leaves out as many samples at the
    /// start of the sound to come as the filter banks delay it, so that what follows is heard at its own time. They
    /// count towards its length all the same.
    void startOnTime() { m_skipped = CMp2Encoder::kDelaySamples * static_cast<size_t>(m_channels); }

    /// At the end of the sound: the frame that its last samples begin, filled out with silence, or nothing when they
    /// fill less than half of it, with what the ends before left out or filled in. Sound that comes after is encoded
    /// as before.
    ByteView close();

private:
    CAudioToPCM m_pcm;
    CMp2Encoder m_encoder;
    int m_outputRate = 0;
    int m_channels = 0;
    size_t m_blockSize = 0;
    Pcm m_pending;
    /// Samples that the ends of the sound so far left out, less those of silence that they filled in.
    ptrdiff_t m_owed = 0;
    size_t m_skipped = 0; ///< Of the samples to come, so many are left out for the encoder's delay.
    Bytes m_output;
};

/// To one channel of G.711 A-law.
class CAudioToG711A {
public:
    static constexpr int kSampleRate = 8000;

    CAudioToG711A() { m_pcm.configure(kSampleRate, 1); }

    std::optional<ByteView> encode(const StreamParser::ParserFrameInfo& frame);

private:
    CAudioToPCM m_pcm;
    Bytes m_output;
};

} // namespace Zarvo::StreamConvertor
