#pragma once

#include "streamparser/containers/WaveFormat.h"
#include "streamparser/core/FormatParser.h"
#include "streamparser/core/FrameHelper.h"

#include <optional>

namespace Zarvo::StreamParser {

/// Cuts the data of a WAV file into frames of 4096 bytes, or for IMA ADPCM into its blocks. The format chunk has to be
/// the file's first. One thread at a time.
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

    std::optional<WaveFormat> m_format;
    std::optional<uint64_t> m_bytesLeft; ///< Of the data chunk, once that is found.
};

} // namespace Zarvo::StreamParser
