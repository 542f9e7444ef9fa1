#pragma once

#include "streamconvertor/audio/AudioStages.h"
#include "streamconvertor/formats/EarlySound.h"
#include "streamconvertor/formats/OrderShownPictures.h"
#include "streamconvertor/formats/PackerStreamConv.h"
#include "streamconvertor/formats/StampedPictureLength.h"
#include "streampackage/SoundGaps.h"

#include <optional>

namespace Zarvo::StreamConvertor {

/// To MP4 and MOV. Video passes as it is, at the source's times where it has them; AAC and MPEG audio pass, and other
/// sound becomes AAC. One thread at a time.
class CMP4StreamConv : public CPackerStreamConv {
public:
    using CPackerStreamConv::CPackerStreamConv;

    ConvertType getType() const override { return ConvertType::Mp4; }
    ConvertResult openOutput(int preheaderlen) override;
    bool inputFrame(const StreamParser::ParserFrameInfo& frame) override;
    bool wroteEarlySound() const override { return m_earlySound.written(); }
    void waitForSoundUpTo(int64_t ticks) override { m_soundAwaited.waitUpTo(ticks); }

    /// kUnsupported when a file got no track because its video's codec was refused.
    ConvertResult finish() override;

    /// (1, 0) starts a new file whenever a key frame brings another size or codec, or states another rate.
    void setConvertMode(int mode, int extra) override { m_splitsOnChange = mode == 1 && extra == 0; }

private:
    /// Interrupted: pictures that the file cannot carry came after others; until one that it can carry, their sound is
    /// left out with them, so that what follows stays in step.
    enum class Video { Awaited, Refused, Started, Interrupted };

    /// Of a frame that no longer waits for the first sound.
    bool inputOwn(const StreamParser::ParserFrameInfo& source);
    /// Whether the last frame that waited was packed.
    bool releaseAwaited();
    /// Of a frame whose picture, if it is one, has been timed, and shown `placesOn` places later than its place in the
    /// order shown for the places that its stamp leaves out before it.
    bool inputTimed(const StreamParser::ParserFrameInfo& frame, int64_t placesOn = 0);
    bool inputVideo(const StreamParser::ParserFrameInfo& frame, int64_t placesOn);
    bool inputAudio(const StreamParser::ParserFrameInfo& frame);
    /// Of the kit's own sound, timed on the pictures' clock where it starts well after them.
    StreamParser::ParserFrameInfo onPictureClock(const StreamParser::ParserFrameInfo& sound);
    /// How far the kit's own sound that came before `firstPicture` starts ahead of it, in ticks of 90 kHz, where the
    /// pictures are timed by their place in the order shown and stamped so; 0 elsewhere, where the packer places it.
    int64_t leadAsShown(const StreamParser::ParserFrameInfo& firstPicture) const;
    /// Of a picture of the kit's own frames, which come in the order decoded and are stamped so.
    void timeInOrderShown(StreamParser::ParserFrameInfo& picture);
    /// Keeps the frame while the stamps of reordered pictures do not tell their length yet.
    bool waitsForPictureLength(const StreamParser::ParserFrameInfo& frame, int64_t placesOn);
    std::optional<uint32_t> toldPictureLength() const
    {
        return (m_stampsAsShown ? m_stampedAsShown : m_stampedLength).length();
    }
    /// Times those kept at `length`, or at the rate stated where it is not known, and writes them.
    void releaseUntimed(std::optional<uint32_t> length);
    /// Packs a picture that follows a key picture, once every picture shown before it has come. The places that the
    /// stamps leave out, `placesOn` before it, stay empty: none is awaited.
    bool packWhenWhole(const StreamPackage::PackageFrameInfo& picture, int64_t placesOn);
    /// Of a picture timed by its place in the order shown: the time of that place, without the places left out.
    int64_t placeShown(const StreamPackage::PackageFrameInfo& picture, int64_t placesOn) const;
    void packWaitingPictures();
    bool changesFormat(const StreamPackage::PackageFrameInfo& keyFrame) const;
    void split();
    /// Of the frames that the encoder gave out, which follow `samplesBefore` samples of each channel.
    void packAac(ByteView adtsFrames, uint64_t samplesBefore);

    int m_reservedHeaderLength = 0;
    bool m_ownFrames = false; ///< Of the kit's own frames.
    bool m_splitsOnChange = false;
    StreamPackage::PackageFrameInfo m_lastKeyFrame; ///< For its format; the payload is gone.
    Video m_video = Video::Awaited;                 ///< In the current file.
    ConvertResult m_outcome = kOk;

    /// Times the pictures that the kit's own frames bring in the order decoded, so that those shown later keep their
    /// composition offsets, and the places that their stamps leave out stay empty.
    COrderShownPictures m_shownOrder;
    /// The kit's own first frames, until the first sound.
    CWaitForSound m_soundAwaited;
    /// Of the kit's own frames, whose headers state whole rates only: of the pictures in the order decoded, and of
    /// reordered ones by their places in the order shown.
    CStampedPictureLength m_stampedLength;
    CStampedPictureLength m_stampedAsShown;
    std::optional<uint16_t> m_lastStamp; ///< Of the latest reordered picture.
    bool m_stampsAsShown = false;        ///< Some reordered picture was stamped before the one decoded before it.
    bool m_lengthTold = false;           ///< Whether reordered pictures are timed at the length their stamps tell.
    /// The time of the first sound that leads the first picture, while it is released.
    std::optional<int64_t> m_leadingSoundAt;
    /// Frames that wait until the reordered pictures' length is told, with their data.
    struct UntimedFrame {
        StreamParser::ParserFrameInfo frame;
        Bytes data;
        int64_t placesOn = 0;
    };
    std::vector<UntimedFrame> m_untimed;
    size_t m_untimedBytes = 0;
    /// Pictures timed by their order that wait for those shown before them, with their data. A stream cut between a
    /// reference picture and the pictures shown ahead of it leaves them waiting at the end: none could be shown whole.
    struct WaitingPicture {
        StreamPackage::PackageFrameInfo record;
        Bytes data;
    };
    std::vector<WaitingPicture> m_waitingPictures;
    /// Without the places left out, as `placeShown` tells them: when the next picture is shown that all before it have
    /// come for, and of the pictures that came, those shown after that.
    int64_t m_nextShown = -1;
    std::vector<int64_t> m_shownAhead;
    CAudioToAAC m_aac;
    StreamPackage::PackageFrameInfo m_aacRecord;
    /// The source's time of the first sound that the encoder took since it was opened, or -1.
    int64_t m_aacStart = -1;
    /// Of the sound that is encoded here.
    StreamPackage::CSoundGaps m_soundGaps;
    CEarlySound m_earlySound;
};

} // namespace Zarvo::StreamConvertor
