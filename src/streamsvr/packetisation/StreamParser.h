#pragma once

#include "streamsvr/packetisation/ObjectCount.h"
#include "streamsvr/packetisation/PacketType.h"
#include "streamsvr/packetisation/StreamParams.h"
#include "streamsvr/util/MediaFrame.h"

#include <memory>

namespace Zarvo::StreamSvr {

enum class ParserResult {
    Ok = 0, ///< From `InputFrame`: accepted, and there is nothing to take yet.
    Unsupported = 1,
    NoConverter = 2,
    NoData = 3,
    Failed = 4,
    NotTaken = 5, ///< The input was refused because a frame still waits to be taken.
    Ready = 1000,
};

/// Converts one track between two packet forms: RTP or TS into frames, frames into RTP, TS, PS or TS over RTP.
/// When `InputFrame` answers `Ready`, call `OutputFrame` until it gives a frame that is not valid, and only then the
/// next `InputFrame`. A parser keeps a share of its inputs instead of copying them, so their bytes must not be
/// rewritten. One thread at a time.
class CStreamParser : public CObjectCount<CStreamParser> {
public:
    /// Null, with a log line, for a pair that no parser converts.
    static std::unique_ptr<CStreamParser> Create(PacketType source, PacketType destination);

    virtual ~CStreamParser() = default;

    /// Has the other parser print its state.
    virtual void print(CStreamParser& other);

    virtual ParserResult InputFrame(const CMediaFrame& input);
    virtual CMediaFrame OutputFrame();
    /// Drops the frame in progress. What has been learned about the stream stays.
    virtual void Reset() {}

    // A parser that has no use for a record logs so and answers `Unsupported`.
    virtual ParserResult SetParam(const RtpDecodeParam& param);
    virtual ParserResult SetParam(const PsOutputParam& param);
    virtual ParserResult SetParam(const TsOutputParam& param);
    virtual ParserResult SetParam(const RtpSenderState& param);
    virtual ParserResult SetParam(const InterleaveParam& param);
    virtual ParserResult GetParam(RtpSenderState& out);
    virtual ParserResult GetStatis(StreamStatistics& out);

    virtual void PrintInfo();
};

/// How the users of a parser hold it.
template <class T>
using TRefPtr = std::shared_ptr<T>;

/// Fills `parser` from `CStreamParser::Create`; false when that leaves it empty.
bool createStreamParser(TRefPtr<CStreamParser>& parser, PacketType source, PacketType destination);

} // namespace Zarvo::StreamSvr
