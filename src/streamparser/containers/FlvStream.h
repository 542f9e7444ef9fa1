#pragma once

#include "mediabase/Adts.h"
#include "mediabase/ByteReader.h"
#include "streamparser/core/FormatParser.h"
#include "streamparser/core/FrameHelper.h"
#include "streamparser/core/ParserFrameCopyList.h"
#include "streamparser/elementary/ESParser.h"

namespace Zarvo::StreamParser {

/// Parses an FLV file or stream: each audio or video tag is a frame. H.264 leaves in Annex B form, with the parameter
/// sets before each key frame, and AAC as ADTS. One thread at a time.
class CFlvStream final : public IStreamAnalzyer {
public:
    Result parse(CLogicData& window, IFrameCallBack& sink) override;
    StreamType getStreamType() const override { return StreamType::Flv; }
    /// AAC's configuration comes in a tag of its own ahead of the sound, which may begin seconds later.
    EncodeType declaredAudio() const override { return m_aacConfig ? EncodeType::Aac : EncodeType::Unknown; }

private:
    using ByteReader = MediaBase::ByteReader;

    // Each reads the rest of a tag's data. False if the tag is no frame.
    bool readVideo(ByteReader in, ParserFrameInfo& frame);
    bool readAvc(ByteReader in, uint8_t pictureType, ParserFrameInfo& frame);
    bool readAudio(ByteReader in, ParserFrameInfo& frame);
    bool readAac(ByteReader in, ParserFrameInfo& frame);

    void readAvcConfiguration(ByteReader in);
    void describePicture(EncodeType codec, ByteView picture, ParserFrameInfo& frame);

    CFrameHelper m_helper;
    std::unique_ptr<CESParser> m_codec;
    Bytes m_sequenceParameterSets;
    Bytes m_pictureParameterSets;
    std::optional<MediaBase::AacConfig> m_aacConfig;
    std::optional<MediaBase::AacProgramConfig> m_aacSpeakers;
    ParserFrameCopyList m_copies;
};

} // namespace Zarvo::StreamParser
