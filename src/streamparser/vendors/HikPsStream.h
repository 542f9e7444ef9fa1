#pragma once

#include "streamparser/core/FormatParser.h"
#include "streamparser/core/FrameHelper.h"
#include "streamparser/core/ParserFrameCopyList.h"
#include "streamparser/vendors/MPEG2PSDemux.h"

#include <functional>

namespace Zarvo::StreamParser {

/// Parses the Hik program stream, on its own or frame by frame out of another container. An H.264 picture comes when
/// the next frame begins. One thread at a time.
class CHikPsStream final : public IStreamAnalzyer, private IDemuxOwner {
public:
    /// A caller's own bytes, which are only handed back.
    using Context = std::array<uint8_t, 80>;
    using ContextSink = std::function<void(const Context&, const ParserFrameInfo&)>;

    CHikPsStream() { m_demux.setOwner(*this); }
    CHikPsStream(const CHikPsStream&) = delete;
    CHikPsStream& operator=(const CHikPsStream&) = delete;

    Result parse(CLogicData& window, IFrameCallBack& sink) override;
    StreamType getStreamType() const override { return StreamType::HikPs; }

    /// Gives `sink` the one frame that `outer` has as its frameData. The bytes are valid until the next call.
    Result parseFrameRecord(const ParserFrameInfo& outer, IFrameCallBack& sink);

    /// The same, but the record keeps the frameData of `outer`.
    Result parseFrameRecordWithContext(const Context& context, const ParserFrameInfo& outer, const ContextSink& sink);

private:
    void onDemuxFrame(const ParserFrameInfo& demuxed) override;

    bool m_started = false;
    CMPEG2PSDemux m_demux;
    IFrameCallBack* m_sink = nullptr; ///< Of the call under way.
    CFrameHelper m_counters;
    ParserFrameCopyList m_copies;
};

} // namespace Zarvo::StreamParser
