#pragma once

#include "streamparser/containers/WaveFormat.h"
#include "streamparser/core/FormatParser.h"
#include "streamparser/core/FrameHelper.h"
#include "streamparser/core/ParserFrameCopyList.h"

#include <optional>

namespace Zarvo::StreamParser {

/// Cuts the data of a WAV file into frames of 4096 bytes, for ADPCM into its blocks, and G.726 into frames as long as
/// 4096 bytes of 16-bit PCM at 8 kHz, its code words in the order of RTP. The format chunk has to be the file's first.
/// One thread at a time.
class CWavStream final : public IStreamAnalzyer, private CFrameHelper {
public:
    Result parse(CLogicData& window, IFrameCallBack& sink) override;
    StreamType getStreamType() const override { return StreamType::Wav; }

private:
    bool readFormat(const CLogicData& window);

    /// Both return the position from which the window is still needed.
    size_t findData(const CLogicData& window);
    size_t deliverFrames(CLogicData& window, size_t pos, IFrameCallBack& sink);

    ParserFrameInfo describeFrame(ByteView samples);
    /// The codec that the format names; G.726 by its bits to a sample, which its bytes a second tell.
    EncodeType codec() const;

    std::optional<WaveFormat> m_format;
    ParserFrameCopyList m_copies;        ///< G.726 repacked, until the next call.
    std::optional<uint64_t> m_bytesLeft; ///< Of the data chunk, once that is found.
};

} // namespace Zarvo::StreamParser
