#pragma once

#include "streamconvertor/formats/FramesInTimeOrder.h"
#include "streamconvertor/formats/PackerStreamConv.h"
#include "streamconvertor/formats/PixelShape.h"

#include <deque>
#include <optional>

namespace Zarvo::StreamConvertor {

/// To ZVAV frames, as a file or a stream. Video and audio pass as they are, with their times; an AVI's, which carry
/// none, are stamped as the file shows them: pictures by their place in the order shown, sound by its samples. Its
/// readers place the sound by the frames' order, so each frame of sound that begins before the first picture is shown
/// goes ahead of that picture, and from the first picture on the frames go in the order of their times. Each AAC frame
/// is a ZVAV frame of its own. One thread at a time.
class CZAVStreamConv : public CPackerStreamConv {
public:
    using CPackerStreamConv::CPackerStreamConv;

    bool inputFrame(const StreamParser::ParserFrameInfo& frame) override;
    bool flush() override;
    ConvertResult finish() override;
    bool leftOutPixelShape() const override { return m_pixelShape.leftOut(); }
    void waitForSoundUpTo(int64_t ticks) override { m_waiting.waitUpTo(ticks); }

    /// The packer's record of a picture or a sound; none for other frames.
    static std::optional<StreamPackage::PackageFrameInfo> recordOf(const StreamParser::ParserFrameInfo& frame);

private:
    /// Of an AVI's frame, which carries no times: a copy, timed as the file shows it where that can be told.
    StreamParser::ParserFrameInfo aviTimed(const StreamParser::ParserFrameInfo& frame);
    bool packEach(const StreamParser::ParserFrameInfo& frame);
    bool packFrame(const StreamParser::ParserFrameInfo& frame);
    bool write(const StreamParser::ParserFrameInfo& frame);
    void writeAllInOrder();
    /// Whether the last frame that waited was packed.
    bool release();
    void packSoundBefore();

    /// On the source's clock, when the first picture is shown: from then on, the frames wait until the sound reaches
    /// it.
    std::optional<int64_t> m_firstShown;
    bool m_started = false;
    int m_picturesHeld = 0;
    /// Timed sound that came before the first picture, up to two seconds of it: a packet of it may reach past the
    /// time that picture is shown.
    std::deque<CWaitForSound::Held> m_soundBefore;
    CWaitForSound m_waiting;
    /// Of an AVI's sound, in ticks of 90 kHz: how much of it came before. None once a frame of it could not be
    /// measured: the rest goes untimed.
    std::optional<int64_t> m_aviSoundTicks = 0;
    int32_t m_aviDecodedStamp = 0; ///< Of the latest picture of an AVI, when it is decoded.
    bool m_picturePacked = false;
    CFramesInTimeOrder m_inTimeOrder;
    /// ZVAV frames have no place for the pixels' shape.
    CPixelShapeInHeaders m_pixelShape;
};

} // namespace Zarvo::StreamConvertor
