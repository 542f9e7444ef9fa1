#pragma once

#include "mediabase/ByteWriter.h"
#include "streamconvertor/formats/StreamConv.h"

namespace Zarvo::StreamConvertor {

/// The base of the converters that write a transport or program stream themselves: one block for each frame, from the
/// first key picture on. One thread at a time.
class CMpegStreamConv : public IStreamConv {
public:
    explicit CMpegStreamConv(CConvertOutput& output) : m_output(output) {}

    ConvertResult openOutput(int /*preheaderlen*/) final { return m_output.open() ? kOk : kCannotOpenFile; }

    bool inputFrame(const StreamParser::ParserFrameInfo& frame) final
    {
        if (frame.payloadBytes().empty())
            return false;
        const bool isVideo = frame.frameType == StreamParser::FrameType::Video;
        m_started = m_started || (isVideo && StreamParser::isKeyFrame(frame.frameSubType));

        m_block.clear();
        MediaBase::ByteWriter out(m_block);
        if (m_started && isVideo)
            writeVideo(frame, out);
        else if (m_started && frame.frameType == StreamParser::FrameType::Audio)
            writeAudio(frame, out);
        m_output.append(m_block);
        return !m_block.empty();
    }

private:
    virtual void writeVideo(const StreamParser::ParserFrameInfo& frame, MediaBase::ByteWriter& out) = 0;
    virtual void writeAudio(const StreamParser::ParserFrameInfo& frame, MediaBase::ByteWriter& out) = 0;

    CConvertOutput& m_output;
    bool m_started = false;
    Bytes m_block;
};

} // namespace Zarvo::StreamConvertor
