#pragma once

#include "streamconvertor/audio/MpegAudioTrack.h"
#include "streamconvertor/formats/MpegStreamConv.h"
#include "streampackage/PictureClock.h"
#include "streampackage/WaitingPictures.h"
#include "streampackage/mp4/Movie.h"
#include "streampackage/ps/ProgramStream.h"

namespace Zarvo::StreamConvertor {

/// To a transport stream of one program. Video passes as it is, at the source's times where it has them and else timed
/// by its frame count; sound passes as MPEG audio or AAC, or becomes MPEG audio. The times wrap as their 33-bit fields
/// do. One thread at a time.
class CConvToTS : public CMpegStreamConv {
public:
    CConvToTS(ConvertType /*type*/, CConvertOutput& output) : CMpegStreamConv(output) {}

    ConvertType getType() const override { return ConvertType::Ts; }
    void declareAudio(StreamParser::EncodeType codec) override { m_audio.declare(codec); }

private:
    struct Stream {
        uint16_t pid = 0;
        uint8_t continuity = 0;
        uint64_t frames = 0;
    };

    bool carriesVideo(StreamParser::EncodeType codec) const override
    {
        return StreamPackage::isMpegSystemsVideo(codec);
    }
    void observeAudio(const StreamParser::ParserFrameInfo& frame) override { m_audio.observe(frame); }
    int64_t longestSoundLead() const override { return StreamPackage::kLongestTrackOffset; }
    void soundLeads(int64_t presentationTime) override;
    void untimedSoundLeads(int64_t length, int64_t stamped) override;
    void writeVideo(const StreamParser::ParserFrameInfo& frame, MediaBase::ByteWriter& out) override;
    void writeAudio(const StreamParser::ParserFrameInfo& frame, MediaBase::ByteWriter& out) override;
    void writeAudioEnd(MediaBase::ByteWriter& out) override;
    /// `presentationTime` is the source's time of the first sound, or -1.
    void writeSound(const CMpegAudioTrack::Frames& sound, int64_t presentationTime, MediaBase::ByteWriter& out);
    void writeTables(MediaBase::ByteWriter& out) const;
    void assemblePes(const MediaBase::PesHeader& header, ByteView prefix, ByteView payload);
    void writePackets(MediaBase::ByteWriter& out, Stream& stream, uint64_t pcr, bool needsTables);

    Stream m_videoStream{.pid = 0x12};
    Stream m_audioStream{.pid = 0x13};
    StreamPackage::MpegStreamType m_videoType{};
    uint32_t m_frameDuration = MediaBase::kMpegTicksPerSecond / StreamParser::kDefaultFrameRate; ///< The last stated.
    StreamPackage::CSourcePictureTimes m_pictureTimes;
    std::optional<int64_t> m_audioOffset;       ///< Of the sound's clock from the pictures', in ticks of 90 kHz.
    uint64_t m_untimedSoundLead = 0;            ///< Of the sound before the first picture without times is decoded.
    std::optional<uint64_t> m_stampedSoundLead; ///< Of the untimed sound before it, by the frames' stamps.
    uint64_t m_encoderDelay = 0; ///< How much later timed pictures start for the delay of the sound's encoder.
    /// How much later the pictures started for that delay, once the first went out, timed or not.
    std::optional<uint64_t> m_delayAllowed;
    StreamPackage::CMediaClock m_videoClock{MediaBase::kMpegTicksPerSecond};
    CMpegAudioTrack m_audio{CMpegAudioTrack::Ac3::Carried};
    Bytes m_pes;
    StreamPackage::CWaitingPictures m_waiting; ///< While the first sound, due before them, is encoded.
};

} // namespace Zarvo::StreamConvertor
