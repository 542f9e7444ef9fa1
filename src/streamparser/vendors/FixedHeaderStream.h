#pragma once

#include "mediabase/ByteReader.h"
#include "streamparser/core/FrameHelper.h"
#include "streamparser/core/StreamParseBase.h"
#include "streamparser/elementary/ESParser.h"

namespace Zarvo::StreamParser {

/// What the formats share that put one header before each frame. A format names its start words and reads its header;
/// the lengths are checked, and the video is described, here. One thread at a time.
class CFixedHeaderStream : public CStreamParseBase, protected CFrameHelper {
public:
    StreamType getStreamType() const final { return m_type; }

protected:
    struct Header {
        size_t size = 0;          ///< The payload is the rest of the frame.
        uint64_t frameLength = 0; ///< With the header.
        size_t searchFrom = 0;    ///< If not 0, the frame ends instead at the first next-frame word from there on.
        size_t lookahead = 0;     ///< So many bytes behind the frame are waited for.
        ParserFrameInfo record;   ///< The frame type, and whatever else the header states.

        // For video. What is stated here wins over what the picture's own headers say.
        EncodeType codec = EncodeType::Unknown;
        std::optional<int32_t> sequence;
        std::optional<int32_t> frameRate;
        std::optional<int32_t> width;
        std::optional<int32_t> height;
    };

    enum class Confirmation { None, ByNextStartWord };

    CFixedHeaderStream(StreamType type, Confirmation confirmation) : m_type(type), m_confirmation(confirmation) {}

    /// Reads the header behind its start word; nothing for one that is not used for media. It is called again after
    /// the next input if `in` has failed or the frame is incomplete.
    virtual std::optional<Header> readHeader(MediaBase::ByteReader& in) const = 0;

    /// Completes the record of a frame that is all there, once.
    virtual void describeFrame(const Header& header, ParserFrameInfo& frame);

    /// Whether this word, met in the search for a frame's end, makes it no frame.
    virtual bool voidsFrame(uint32_t /*word*/) const { return false; }

    bool isNextFrameStart(uint32_t word) override { return isFrameStart(word); }

private:
    bool parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame) final;
    void checkFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame) final;

    bool searchFrameEnd(const CLogicData& window, size_t pos, Header& header);
    void chooseCodec(EncodeType stated, ByteView picture);

    StreamType m_type;
    Confirmation m_confirmation;
    std::unique_ptr<CESParser> m_codec;
    CScanCursor m_endSearch;
};

} // namespace Zarvo::StreamParser
