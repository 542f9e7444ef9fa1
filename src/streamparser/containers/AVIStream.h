#pragma once

#include "streamparser/containers/AVIHeader.h"
#include "streamparser/containers/ResumePoint.h"
#include "streamparser/core/FrameHelper.h"
#include "streamparser/core/ParserFrameCopyList.h"
#include "streamparser/core/StreamParseBase.h"
#include "streamparser/elementary/ESParser.h"
#include "streamparser/elementary/VopClock.h"

namespace Zarvo::StreamParser {

/// Parses an AVI file from front to back, without its index: each data chunk is a frame. It also takes data chunks
/// without any header before them. One thread at a time.
class CAVIStream final : public CStreamParseBase, private CFrameHelper {
public:
    Result parse(CLogicData& window, IFrameCallBack& sink) override;
    /// Delivers the picture that waited for the pictures after it.
    Result flush(CLogicData& window, IFrameCallBack& sink) override;
    StreamType getStreamType() const override { return StreamType::Avi; }
    EncodeType declaredAudio() const override;

private:
    enum class State { SeekingHeader, InChunks, Ended };

    bool isFrameStart(uint32_t word) override;
    bool isNextFrameStart(uint32_t word) override;
    bool parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;
    void checkFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;

    bool isWanted(uint32_t word);

    /// Each handles the id that it is given and returns where to go on, or nothing when more data is needed.
    std::optional<size_t> readHeader(const CLogicData& window, FoundWord id);
    std::optional<size_t> readChunk(CLogicData& window, FoundWord id);

    /// `following` is what the window holds behind the chunk.
    void describeVideoChunk(ParserFrameInfo& frame, ByteView following);
    void chooseCodec(ByteView picture);

    State m_state = State::SeekingHeader;
    CResumePoint m_position;
    AviHeader m_header;
    std::unique_ptr<CESParser> m_codec;
    /// Of MPEG-4 whose layer states no fixed rate: the chunks' clock may tick faster than the pictures come.
    CVopClock m_vopClock;
    bool m_pictureGiven = false; ///< Of the video stream.
    bool m_inputEnded = false;   ///< No picture waits for more input.
    uint64_t m_videoChunks = 0;  ///< Of the video stream so far, the empty ones too.
    /// AAC with the ADTS headers, and MPEG-4 with the layer headers, that their readers expect.
    ParserFrameCopyList m_copies;
};

} // namespace Zarvo::StreamParser
