#pragma once

#include "mediabase/MpegStreamType.h"
#include "mediabase/Pes.h"
#include "streamconvertor/audio/AudioStages.h"
#include "streampackage/MediaClock.h"
#include "streampackage/SoundGaps.h"

#include <functional>

namespace Zarvo::StreamConvertor {

/// The sound of a transport or program stream: MPEG audio and AAC in ADTS as they come, AC-3 too where the stream
/// carries it, anything else encoded as MPEG audio at 16 kHz, timed by the frames' own headers. The sound keeps
/// the gaps that the source leaves in it. One thread at a time.
class CMpegAudioTrack {
public:
    static constexpr int kSampleRate = 16000;
    using Leaps = StreamPackage::CSoundGaps::Leaps;

    enum class Ac3 { Encoded, Carried };
    /// `leaps` tells whether the pictures beside keep the leaps of the source's times.
    explicit CMpegAudioTrack(Ac3 ac3 = Ac3::Encoded, Leaps leaps = Leaps::Kept) : m_ac3(ac3), m_gaps(leaps) {}

    /// Takes note of a picture beside the sound, presented at `presentationTime` on the source's clock, or -1.
    void picture(int64_t presentationTime) { m_gaps.picture(presentationTime); }

    struct Frames {
        ByteView data;      ///< Valid until the next call.
        uint64_t ticks = 0; ///< At 90 kHz, from the first sound on.
    };

    using Write = std::function<void(const Frames&)>;

    /// Gives `write` the frames that the input completes, often none. Where the source leaves a gap before sound that
    /// is encoded here, the frames that the encoder still held of the sound before it come first. Whether any came.
    bool encode(const StreamParser::ParserFrameInfo& frame, const Write& write);

    /// At the end of the input: the last frame of sound encoded here, of what no whole frame held yet.
    std::optional<Frames> close();

    /// Of what comes out for the sound that has been seen so far.
    MediaBase::MpegStreamType streamType() const { return m_streamType; }

    /// How much later, in ticks of 90 kHz, the encoded sound is heard than the sound it was made of: the delay of the
    /// MPEG audio filter bank. 0 for sound that passes as it is. Known once the sound is seen.
    uint32_t encoderDelay() const;

    /// The source's time, at 90 kHz, of the first sound given to encode, or -1. Encoded frames hold the sound given
    /// before the input that completes them, so the first of them begins here.
    int64_t firstPresentationTime() const { return m_firstPresentationTime.value_or(-1); }

    /// Whether any sound has been seen.
    bool seen() const { return m_seen; }

    /// Takes note of the codec before any sound is written.
    void observe(const StreamParser::ParserFrameInfo& frame);

    /// Takes note of the codec that the source's tables name for sound that has not come yet.
    void declare(StreamParser::EncodeType codec) { m_declaredType = streamTypeOf(codec); }

    /// The stream that the tables name: that of the sound seen, or else of the sound that the source declares.
    std::optional<MediaBase::MpegStreamType> namedStreamType() const
    {
        return m_seen ? std::optional(m_streamType) : m_declaredType;
    }

private:
    /// What sound of `codec` comes out as; nothing for sound that can be neither carried nor decoded.
    std::optional<MediaBase::MpegStreamType> streamTypeOf(StreamParser::EncodeType codec) const;
    void advanceClock(ByteView frames, int statedRate);
    /// Of `frame`, which begins at `start` by the samples before it: all the gaps until it.
    uint64_t keepGap(const StreamParser::ParserFrameInfo& frame, uint64_t start);
    /// Of sound encoded here: ends what the encoder holds of the sound before a gap of `gap` ticks, and starts the
    /// sound after it at its time. Whether a frame came.
    bool endBeforeGap(int64_t gap, const Write& write);
    void advanceAacClock(ByteView frames);
    void advanceAc3Clock(ByteView frames);
    /// Whether it comes out as it came in.
    bool passes() const;

    Ac3 m_ac3;
    CAudioToMpeg2 m_stage;
    StreamPackage::CMediaClock m_clock{MediaBase::kMpegTicksPerSecond};
    size_t m_unfinished = 0; ///< What the last input still owed of its last frame.
    MediaBase::MpegStreamType m_streamType = MediaBase::MpegStreamType::MpegAudio;
    bool m_seen = false;
    std::optional<MediaBase::MpegStreamType> m_declaredType;
    bool m_encodes = false; ///< Whether the latest sound was encoded here.
    std::optional<int64_t> m_firstPresentationTime;
    StreamPackage::CSoundGaps m_gaps;
    uint64_t m_gapTicks = 0; ///< Of all the gaps kept so far.
    /// Of sound encoded here since the last gap: where it begins, at 90 kHz from the first sound on, and how many
    /// samples of each channel it holds.
    uint64_t m_stretchStart = 0;
    uint64_t m_stretchSamples = 0;
};

} // namespace Zarvo::StreamConvertor
