#pragma once

#include "mediabase/AesEcb.h"
#include "streamparser/core/ParserFrameCopyList.h"
#include "streamparser/core/StreamParseBase.h"
#include "streamparser/zvav/ZVAVExtensions.h"

namespace Zarvo::StreamParser {

/// Parses the kit's own frame format: checks each frame, finds the next one behind damage, reports gaps in the video's
/// sequence and, given a key, decrypts. One thread at a time.
class CZVAVStream final : public CStreamParseBase {
public:
    StreamType getStreamType() const override { return StreamType::ZVAV; }
    Result setDecryptKey(KeyType type, ByteView key) override;

    /// Reads the one frame that `frame` has as its frameData, for containers that carry ZVAV frames. It fills in the
    /// type, the extensions and the payload, and checks no sum.
    static Result parseFrameRecord(ParserFrameInfo& frame);

private:
    bool isFrameStart(uint32_t word) override;
    bool isNextFrameStart(uint32_t word) override { return isFrameStart(word); }
    bool parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;
    void checkFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;
    void setLengthToNext(size_t pos, uint32_t word, size_t wordPos, ParserFrameInfo& frame) override;
    bool findNextFrameStart(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;
    void onParseBegin() override { m_decryptedFrames.clear(); }

    void carryKeyFrameProperties(ParserFrameInfo& frame);
    void reportLostFrames(const ParserFrameInfo& frame);
    FrameStatus checkBody(ParserFrameInfo& frame);
    void decrypt(ParserFrameInfo& frame);

    std::optional<uint32_t> m_lastVideoSequence;
    ParserFrameInfo m_keyFrameRecord;

    // Of the frame being read.
    ZVAVExtensions m_extensions;
    bool m_carriesPicture = false;

    MediaBase::AesEcb m_aes;
    ParserFrameCopyList m_decryptedFrames;
};

} // namespace Zarvo::StreamParser
