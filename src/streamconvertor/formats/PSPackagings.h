// The converter's three flavours of the MPEG-2 program stream. Each is for one thread at a time.
#pragma once

#include "streamconvertor/audio/MpegAudioTrack.h"
#include "streampackage/PictureClock.h"
#include "streampackage/WaitingPictures.h"
#include "streampackage/mp4/Movie.h"
#include "streampackage/ps/PsWriters.h"

#include <optional>

namespace Zarvo::StreamConvertor {

using MediaBase::ByteWriter;
using StreamPackage::PsVideoFormat;

/// Writes the pack for each frame. The first call is for a key frame.
class IPSPackaging {
public:
    virtual ~IPSPackaging() = default;

    virtual void packVideoKeyFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) = 0;
    virtual void packVideoFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) = 0;

    /// Writes nothing for sound that the flavour cannot carry, or that is still in the encoder. Every 25th frame
    /// `withMap` repeats the stream map, except in "gaysps".
    virtual void packAudioFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out, bool withMap) = 0;

    /// Those that its map names by a stream type that it means.
    virtual bool carriesVideo(StreamParser::EncodeType codec) const { return StreamPackage::isMpegSystemsVideo(codec); }

    /// Sound that comes before the first picture tells what the map names.
    virtual void observeAudio(const StreamParser::ParserFrameInfo& /*frame*/) {}
    /// The codec of the sound that the source's own tables name before it comes: a map that goes out before the sound
    /// names it so.
    virtual void declareAudio(StreamParser::EncodeType /*codec*/) {}

    /// What the sound's encoder still holds at the end of the input.
    virtual void packAudioEnd(ByteWriter& /*out*/) {}

    /// How long before the first picture the flavour places timed sound where it comes.
    virtual int64_t longestSoundLead() const { return 0; }
    /// Before the first picture: the source's time of the sound that starts ahead of it, where the clock starts.
    virtual void soundLeads(int64_t /*presentationTime*/) {}
    /// Before the first picture, where neither it nor the sound before it has times: how long that sound plays before
    /// the picture is decoded, in ticks of 90 kHz.
    virtual void untimedSoundLeads(int64_t /*ticks*/) {}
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
    int64_t longestSoundLead() const override { return StreamPackage::kLongestTrackOffset; }
    void soundLeads(int64_t presentationTime) override;
    void untimedSoundLeads(int64_t ticks) override
    {
        m_writer.startPicturesLater(static_cast<uint64_t>(ticks));
        m_untimedSoundLength = static_cast<uint64_t>(ticks);
    }

private:
    static constexpr uint32_t kPtsLead = 3600;

    /// `presentationTime` is the source's time of the first sound, or -1. At the end of the sound `last` writes what
    /// was held.
    void packSound(const CMpegAudioTrack::Frames& sound, int64_t presentationTime, ByteWriter& out, bool withMap,
                   bool last = false);
    void writeSound(const CMpegAudioTrack::Frames& sound, int64_t presentationTime, ByteWriter& out, bool withMap);

    void writeStreamMap(ByteWriter& out);
    void beginPicture(const StreamParser::ParserFrameInfo& frame, ByteWriter& out);
    void writePicture(ByteView picture, ByteWriter& out);

    StreamPackage::CPsWriter m_writer{kPtsLead, 0};
    uint64_t m_mapRequests = 0;
    /// The kind of sound that the last map named.
    std::optional<StreamPackage::MpegStreamType> m_mappedSound;
    CMpegAudioTrack m_audio;
    StreamPackage::CSourcePictureTimes m_pictureTimes;
    std::optional<uint64_t> m_audioStart;      ///< The PTS of the first sound.
    std::optional<uint32_t> m_heldBack;        ///< Ticks of pictures that a decoder holds back, for untimed pictures.
    StreamPackage::CWaitingPictures m_waiting; ///< While the first sound, due before them, is encoded.
    uint64_t m_untimedSoundLength = 0;         ///< Of the untimed sound that comes before the first untimed picture.
    bool m_soundBegun = false;
    Bytes m_firstSound; ///< The first frames of MPEG audio, until there are enough of them to begin with.
    size_t m_firstSoundPieces = 0;
    uint64_t m_firstSoundTicks = 0;
    int64_t m_firstSoundTime = -1;
};

/// The sound of "gdps" and "gaysps": G.729, G.723, G.722.1 and A-law at 8 kHz pass as they are, as do MPEG audio and
/// AAC under their own stream types; other sound that can be decoded becomes A-law at 8 kHz. One thread at a time.
class CPeerSoundTrack {
public:
    struct Frames {
        ByteView data;                 ///< Valid until the next call.
        std::optional<uint64_t> ticks; ///< How long it sounds at 90 kHz, where the codec tells.
    };

    /// Nothing for sound that cannot be carried.
    std::optional<Frames> encode(const StreamParser::ParserFrameInfo& frame);

    /// What the map names for the sound seen so far.
    MediaBase::MpegStreamType streamType() const { return m_streamType; }

    /// Takes note of the codec before any sound is written.
    void observe(const StreamParser::ParserFrameInfo& frame);
    /// Takes note of the codec that the source names before its sound comes.
    void declare(StreamParser::EncodeType codec);
    /// Whether any sound has come.
    bool seen() const { return m_seen; }

private:
    CAudioToG711A m_alaw;
    bool m_seen = false;
    MediaBase::MpegStreamType m_streamType = MediaBase::MpegStreamType::G711;
};

/// "gdps": no system header, and video packets padded to whole words.
class CGDPSPackaging : public IPSPackaging {
public:
    void packVideoKeyFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) override;
    void packVideoFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) override;
    void packAudioFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out, bool withMap) override;
    void observeAudio(const StreamParser::ParserFrameInfo& frame) override { m_sound.observe(frame); }
    void declareAudio(StreamParser::EncodeType codec) override { m_sound.declare(codec); }
    void packAudioEnd(ByteWriter& out) override { m_waiting.release(out); }
    int64_t longestSoundLead() const override { return StreamPackage::kLongestTrackOffset; }
    void soundLeads(int64_t presentationTime) override;
    void untimedSoundLeads(int64_t ticks) override
    {
        m_writer.startPicturesLater(static_cast<uint64_t>(ticks));
        m_untimedSoundLeads = true;
    }

private:
    static constexpr uint32_t kPtsLead = 60'000;
    static constexpr uint8_t kPackStuffing = 2;

    void beginPicture(const StreamParser::ParserFrameInfo& frame, ByteWriter& out);
    void writeStreamMap(ByteWriter& out);
    void writePicture(ByteView picture, ByteWriter& out) const;

    StreamPackage::CPsWriter m_writer{kPtsLead, 0};
    uint64_t m_mapRequests = 0;
    /// The kind of sound that the last map named.
    std::optional<StreamPackage::MpegStreamType> m_mappedSound;
    StreamPackage::CSourcePictureTimes m_pictureTimes;
    std::optional<uint32_t> m_heldBack; ///< Ticks of pictures that a decoder holds back, for untimed pictures.
    CPeerSoundTrack m_sound;
    StreamPackage::CPeerSoundClock m_soundClock;
    bool m_soundWritten = false;
    bool m_untimedSoundLeads = false;
    StreamPackage::CWaitingPictures m_waiting; ///< While the first sound, due before them, is encoded.
};

/// "gaysps": one clock for packs, pictures and sound, which starts at the first picture. Where timed sound leads the
/// pictures, the pictures' times are as much later, and the sound starts at the clock's start. Sound that starts before
/// the first picture is shown is written ahead of the pictures.
class CGAYSPackaging : public IPSPackaging {
public:
    void packVideoKeyFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) override;
    void packVideoFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) override;
    void packAudioFrame(const StreamParser::ParserFrameInfo& frame, ByteWriter& out, bool withMap) override;
    void observeAudio(const StreamParser::ParserFrameInfo& frame) override { m_sound.observe(frame); }
    void packAudioEnd(ByteWriter& out) override { m_waiting.release(out); }
    int64_t longestSoundLead() const override { return StreamPackage::kLongestTrackOffset; }
    void soundLeads(int64_t presentationTime) override;
    void untimedSoundLeads(int64_t ticks) override;

private:
    /// Moves the clock to the picture.
    void nextPicture(const StreamParser::ParserFrameInfo& frame);
    void writePicture(const StreamParser::ParserFrameInfo& frame, ByteWriter& out) const;
    void writeHeaders(ByteWriter& out, uint64_t ticks) const;

    PsVideoFormat m_format;
    std::optional<int64_t> m_firstDecodeTime; ///< On the source's clock, where it has one.
    StreamPackage::CMediaClock m_countedClock{MediaBase::kMpegTicksPerSecond}; ///< For pictures without times.
    uint64_t m_untimedSoundLength = 0;   ///< Of the untimed sound that comes before the first untimed picture.
    uint64_t m_decodeTime = 0;           ///< Of the latest picture, after the first one's.
    uint64_t m_presentationTime = 0;     ///< The same.
    std::optional<uint32_t> m_heldBack;  ///< Ticks of pictures that a decoder holds back, for untimed pictures.
    bool m_opened = false;               ///< By the first picture.
    std::optional<int64_t> m_soundStart; ///< On the source's clock, of the sound that leads the first picture.
    uint64_t m_lead = 0;                 ///< Of that sound, before the first picture's decoding.
    bool m_soundWritten = false;
    CPeerSoundTrack m_sound;
    StreamPackage::CPeerSoundClock m_soundClock;
    StreamPackage::CWaitingPictures m_waiting; ///< Until the sound that leads them is written.
};

} // namespace Zarvo::StreamConvertor
