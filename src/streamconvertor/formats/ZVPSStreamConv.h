#pragma once

#include "streamconvertor/audio/MpegAudioTrack.h"
#include "streamconvertor/formats/EarlySound.h"
#include "streamconvertor/formats/OrderShownPictures.h"
#include "streamconvertor/formats/PackerStreamConv.h"
#include "streamconvertor/formats/PixelShape.h"

namespace Zarvo::StreamConvertor {

/// To our own flavour of the program stream, as a file or a stream. AAC passes as it is, other sound becomes MPEG
/// audio, timed by its samples from the source's time of the first. One thread at a time.
class CZVPSStreamConv : public CPackerStreamConv {
public:
    using CPackerStreamConv::CPackerStreamConv;

    bool inputFrame(const StreamParser::ParserFrameInfo& frame) override;
    bool flush() override;
    void waitForSoundUpTo(int64_t ticks) override { m_waiting.waitUpTo(ticks); }
    bool wroteEarlySound() const override { return m_earlySound.written(); }
    bool refusedEveryPicture() const override { return m_refused && m_pictures != Pictures::Started; }
    bool leftOutPixelShape() const override { return m_pixelShape.leftOut(); }

private:
    bool input(const StreamParser::ParserFrameInfo& source);
    /// Whether the last frame that waited was packed.
    bool release();
    bool inputSound(const StreamParser::ParserFrameInfo& frame);
    /// Packs each whole frame of `sound` on its own, at its own time.
    bool packSound(StreamPackage::PackageFrameInfo record, const CMpegAudioTrack::Frames& sound);
    bool packOne(StreamPackage::PackageFrameInfo record, const CMpegAudioTrack::Frames& sound);
    /// The picture, as much later as the pictures start for the encoder's delay.
    StreamPackage::PackageFrameInfo delayed(StreamPackage::PackageFrameInfo picture) const;

    /// Sound waits for the first key picture, or until so much of it came without one that the source has none.
    enum class Pictures { Awaited, Started, None };
    Pictures m_pictures = Pictures::Awaited;
    bool m_refused = false;
    /// The packer places the sound that starts ahead of the first picture only where it comes before that picture.
    CWaitForSound m_waiting;
    CEarlySound m_earlySound;

    /// The packer's pictures close the leaps of the source's times.
    CMpegAudioTrack m_audio{CMpegAudioTrack::Ac3::Encoded, CMpegAudioTrack::Leaps::Closed};
    std::optional<StreamPackage::PackageFrameInfo> m_lastSound; ///< Without its payload.
    std::optional<int64_t> m_firstSoundTime;                    ///< On the source's clock.
    uint32_t m_encoderDelay = 0; ///< Of the sound that came before the first picture, which the pictures follow.
    /// On the source's clock, where untimed sound starts beside timed pictures: the first one's decoding.
    std::optional<int64_t> m_untimedSoundStart;
    /// Times the kit's own pictures, which come in the order decoded, and their first sound beside them.
    COrderShownPictures m_shownOrder;
    /// A program stream has no place for the pixels' shape.
    CPixelShapeInHeaders m_pixelShape;
};

} // namespace Zarvo::StreamConvertor
