// The converters to the containers that begin with a key picture. Video passes as it is. One thread at a time.
#pragma once

#include "streamconvertor/audio/AudioStages.h"
#include "streamconvertor/formats/EarlySound.h"
#include "streamconvertor/formats/OrderShownPictures.h"
#include "streamconvertor/formats/PackerStreamConv.h"
#include "streamconvertor/formats/PixelShape.h"

namespace Zarvo::StreamPackage {
class CAviPacket;
} // namespace Zarvo::StreamPackage

namespace Zarvo::StreamConvertor {

/// Drops all that comes before the picture with which the container can begin. Video of a codec that the container has
/// no standard name for is refused, and without other video the conversion fails with kUnsupported.
class CMovieStreamConv : public CPackerStreamConv {
public:
    using CPackerStreamConv::CPackerStreamConv;

    bool inputFrame(const StreamParser::ParserFrameInfo& frame) final;
    void waitForSoundUpTo(int64_t ticks) final
    {
        m_waiting.waitUpTo(ticks);
        packerWaitsForSoundUpTo(ticks);
    }
    bool flush() final;
    ConvertResult finish() final;
    bool wroteEarlySound() const final { return m_earlySound.written(); }
    bool leftOutPixelShape() const final { return m_pixelShape.leftOut(); }

private:
    /// Once the input has ended, the packer too writes what waits for frames that did not come.
    virtual void flushPacker() {}
    /// A packer whose output begins with what it waits for holds that as long as the pictures here wait.
    virtual void packerWaitsForSoundUpTo(int64_t /*ticks*/) {}
    virtual bool carriesVideo(StreamParser::EncodeType codec) const = 0;
    /// Where it has no place for it, the pictures' own headers state it.
    virtual bool statesPixelShape() const { return true; }
    virtual bool canBeginWith(const StreamParser::ParserFrameInfo& picture) const = 0;
    virtual bool inputAudio(const StreamParser::ParserFrameInfo& frame) = 0;
    bool input(const StreamParser::ParserFrameInfo& source);
    /// Whether the last frame that came, which ended the wait, was packed.
    bool release();

    bool m_started = false;
    bool m_refused = false;
    /// Pictures that the file cannot carry came after others: until one that it can carry and that can begin a file,
    /// the sound of their time is left out with them, so that what follows stays in step.
    bool m_interrupted = false;
    /// The packer places the sound that starts ahead of the first picture only where it comes before that picture.
    CWaitForSound m_waiting;
    CEarlySound m_earlySound;
    COrderShownPictures m_shownOrder;
    CPixelShapeInHeaders m_pixelShape;
};

/// Sound that AVI names (PCM, G.711 and the cameras' other codecs) passes as it is; AAC, MPEG audio and IMA ADPCM
/// become mono PCM; other sound is left out.
class CAVIStreamConv : public CMovieStreamConv {
public:
    using CMovieStreamConv::CMovieStreamConv;

    bool leftOutLateSound() const override;

private:
    /// The stream form's header waits until it can state the streams, and its sizes state no end.
    StreamPackage::PackageHandle createPacker(const StreamPackage::PackageCallbacks& callbacks) const override;
    void flushPacker() override;
    void packerWaitsForSoundUpTo(int64_t ticks) override;
    /// Of the stream form.
    StreamPackage::CAviPacket* streamPacker() const;
    bool carriesVideo(StreamParser::EncodeType codec) const override;
    bool canBeginWith(const StreamParser::ParserFrameInfo& picture) const override;
    bool inputAudio(const StreamParser::ParserFrameInfo& frame) override;

    CAudioToPCM m_pcm;
    int64_t m_soundWait = 0; ///< How long the stream form's header may wait for the first sound, in ticks of 90 kHz.
};

/// Sound becomes mono PCM at 16 kHz.
class CASFStreamConv : public CMovieStreamConv {
public:
    using CMovieStreamConv::CMovieStreamConv;

private:
    bool carriesVideo(StreamParser::EncodeType codec) const override;
    bool canBeginWith(const StreamParser::ParserFrameInfo& picture) const override;
    bool inputAudio(const StreamParser::ParserFrameInfo& frame) override;

    CAudioToPCM m_pcm;
};

/// H.264 only. Sound becomes mono PCM at the next of FLV's rates.
class CFLVStreamConv : public CMovieStreamConv {
public:
    using CMovieStreamConv::CMovieStreamConv;

private:
    bool carriesVideo(StreamParser::EncodeType codec) const override { return StreamParser::isH264(codec); }
    bool statesPixelShape() const override { return false; }
    bool canBeginWith(const StreamParser::ParserFrameInfo& picture) const override;
    bool inputAudio(const StreamParser::ParserFrameInfo& frame) override;

    CAudioToPCM m_pcm;
};

} // namespace Zarvo::StreamConvertor
