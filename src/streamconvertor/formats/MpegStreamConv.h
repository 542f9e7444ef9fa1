#pragma once

#include "mediabase/ByteWriter.h"
#include "streamconvertor/formats/EarlySound.h"
#include "streamconvertor/formats/OrderShownPictures.h"
#include "streamconvertor/formats/PixelShape.h"
#include "streamconvertor/formats/StreamConv.h"

#include <optional>
#include <vector>

namespace Zarvo::StreamConvertor {

/// The base of the converters that write a transport or program stream themselves: one block for each frame, from the
/// first key picture on. One thread at a time.
class CMpegStreamConv : public IStreamConv {
public:
    explicit CMpegStreamConv(CConvertOutput& output) : m_output(output) {}

    ConvertResult openOutput(int /*preheaderlen*/) final { return m_output.open() ? kOk : kCannotOpenFile; }

    bool inputFrame(const StreamParser::ParserFrameInfo& frame) final;
    void waitForSoundUpTo(int64_t ticks) final { m_waiting.waitUpTo(ticks); }
    bool flush() final;
    bool wroteEarlySound() const final { return m_earlySound.written(); }
    ConvertResult finish() final;
    bool refusedEveryPicture() const final { return m_refused && !m_started; }
    bool leftOutPixelShape() const final { return m_pixelShape.leftOut(); }

private:
    /// Those that its tables name by a stream type that they mean.
    virtual bool carriesVideo(StreamParser::EncodeType codec) const = 0;
    /// The first sound tells what the tables describe.
    virtual void observeAudio(const StreamParser::ParserFrameInfo& /*frame*/) {}
    /// How long before the first picture a writer places timed sound where it comes; the sound before it goes.
    virtual int64_t longestSoundLead() const { return 0; }
    /// Before anything is written: the source's time of the sound that starts more than a frame before the pictures.
    virtual void soundLeads(int64_t /*presentationTime*/) {}
    /// Before anything is written, where neither the first picture nor the sound before it has times: how long that
    /// sound lasts, and how far ahead of the picture it starts by the frames' stamps, in ticks of 90 kHz.
    virtual void untimedSoundLeads(int64_t /*length*/, int64_t /*stamped*/) {}
    bool write(const StreamParser::ParserFrameInfo& frame);
    bool release();
    virtual void writeVideo(const StreamParser::ParserFrameInfo& frame, MediaBase::ByteWriter& out) = 0;
    virtual void writeAudio(const StreamParser::ParserFrameInfo& frame, MediaBase::ByteWriter& out) = 0;
    /// What the sound's encoder still holds at the end of the input.
    virtual void writeAudioEnd(MediaBase::ByteWriter& /*out*/) {}

    using Held = CWaitForSound::Held;

    /// The time of the sound that leads the first key picture among `held`, where a writer places it ahead.
    std::optional<int64_t> leadingSound(const std::vector<Held>& held) const;
    /// Where the sound that leads the first key picture by more than a frame from `soundStart` on starts as the writer
    /// places it: no earlier than its longest lead.
    std::optional<int64_t> leads(const StreamParser::ParserFrameInfo& picture, std::optional<int64_t> soundStart) const;
    /// On the source's clock, where the sound held ahead of the first picture starts; none where that is not told.
    std::optional<int64_t> earlySoundStart(const StreamParser::ParserFrameInfo& firstPicture) const;
    /// Tells the writer once where the sound that leads begins.
    void startSound(std::optional<int64_t> soundStart);

    CConvertOutput& m_output;
    bool m_started = false;
    bool m_refused = false;
    Bytes m_block;
    /// Until the first sound nothing is written, so that the first tables already name the sound as the later ones do.
    /// Players take a change of them for a new program.
    CWaitForSound m_waiting;
    CEarlySound m_earlySound;
    bool m_soundLed = false;
    COrderShownPictures m_shownOrder;
    /// Transport and program streams have no place for the pixels' shape.
    CPixelShapeInHeaders m_pixelShape;
};

} // namespace Zarvo::StreamConvertor
