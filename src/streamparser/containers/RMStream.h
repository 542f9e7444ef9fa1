#pragma once

#include "streamparser/containers/AssemblyBuffer.h"
#include "streamparser/containers/RMHeaders.h"
#include "streamparser/containers/ResumePoint.h"
#include "streamparser/core/FormatParser.h"
#include "streamparser/core/FrameHelper.h"
#include "streamparser/core/ParserFrameCopyList.h"

#include <optional>

namespace Zarvo::StreamParser {

/// Parses a RealMedia file whose stream 0 is video and whose stream 1 is audio. Video fragments are joined into
/// frames; each audio packet is one, still interleaved. One thread at a time.
class CRMStream final : public IStreamAnalzyer, private CFrameHelper {
public:
    Result parse(CLogicData& window, IFrameCallBack& sink) override;
    StreamType getStreamType() const override { return StreamType::RealMedia; }

private:
    /// Each returns how many bytes to go on, or nothing when more data is needed.
    std::optional<size_t> readChunk(ByteView bytes);
    std::optional<size_t> readPacket(ByteView bytes, IFrameCallBack& sink);

    std::optional<ParserFrameInfo> readVideo(ByteView data, bool key);
    ParserFrameInfo readAudio(ByteView data);

    bool m_inData = false;
    CResumePoint m_position;
    RealMediaFormats m_formats;
    AssemblyBuffer m_picture;
    ParserFrameCopyList m_copies;
};

} // namespace Zarvo::StreamParser
