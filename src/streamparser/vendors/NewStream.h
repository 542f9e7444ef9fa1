#pragma once

#include "mediabase/ByteReader.h"
#include "streamparser/core/FrameHelper.h"
#include "streamparser/core/StreamParseBase.h"

namespace Zarvo::StreamParser {

/// Parses the last format before ZVAV: video frames with a stated length, audio frames and data frames. A frame comes
/// once the word behind it has confirmed it. One thread at a time.
class CNewStream final : public CStreamParseBase, private CFrameHelper {
public:
    enum class Variant {
        Plain = 4,
        SwappedWords = 192, ///< FA and FC begin the key frames, not FB and FD.
        LongHeaders = 193,
    };

    explicit CNewStream(Variant variant) : m_variant(variant) {}

    StreamType getStreamType() const override { return StreamType::New; }

    /// The size of the header that begins with a video start word.
    static size_t videoHeaderSize(Variant variant, uint32_t word);

private:
    bool isFrameStart(uint32_t word) override;
    bool isNextFrameStart(uint32_t word) override;
    bool parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;
    void checkFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;
    void deliverFrame(ParserFrameInfo& frame) override;

    bool parseVideo(const CLogicData& window, size_t pos, ParserFrameInfo& frame);
    bool parseData(const CLogicData& window, size_t pos, ParserFrameInfo& frame);
    void readKeyFrameFields(MediaBase::ByteReader& in, ParserFrameInfo& frame) const;

    Variant m_variant;
    CScanCursor m_dataEndSearch;
};

} // namespace Zarvo::StreamParser
