#pragma once

#include "streamparser/elementary/RawH264Stream.h"

namespace Zarvo::StreamParser {

/// Ifv files hold plain H.264 behind their header, which the search for start codes passes over.
/// One thread at a time.
class CIfvStream final : public IStreamAnalzyer {
public:
    Result parse(CLogicData& window, IFrameCallBack& sink) override { return m_video.parse(window, sink); }
    StreamType getStreamType() const override { return StreamType::HuangHe; }

private:
    CRawH264Stream m_video;
};

} // namespace Zarvo::StreamParser
