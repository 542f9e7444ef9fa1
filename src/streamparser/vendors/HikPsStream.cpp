/*
 * Turns a Hik program stream into single frames by feeding the demultiplexer and passing on what
 * comes back through onDemuxFrame. A stream is first searched for a file header or pack header;
 * from there on its bytes go to the demultiplexer, which keeps unfinished units itself. A frame
 * out of another container goes through in one flushing call. The sink must be set before the
 * demultiplexer gets bytes, since frames arrive during that call.
 */
#include "streamparser/vendors/HikPsStream.h"

#include "mediabase/ByteReader.h"
#include "streamparser/containers/MpegSystems.h"
#include "streamparser/core/ScanCursor.h"
#include "streamparser/core/Words.h"

namespace Zarvo::StreamParser {

Result CHikPsStream::parse(CLogicData& window, IFrameCallBack& sink)
{
    constexpr size_t kSliceSize = 256 << 10;

    m_copies.clear();
    m_sink = &sink;
    size_t pos = 0;
    if (!m_started) {
        const auto start = findWord(window.bytes(), 0, [](uint32_t word) {
            return word == kHikMediaHeaderWord || word == startCodeWord(StreamId::kPackHeader);
        });
        if (!start)
            return window.keepFrom(startOfCutWord(window, 0));
        pos = start->pos;
        // Fails only while the header is incomplete, so wait for more. The header is not skipped:
        // the demultiplexer gets it too and passes over it on its way to the first pack header.
        if (start->word == kHikMediaHeaderWord && m_demux.setMediaInfo(window.from(pos)) != CMPEG2PSDemux::Status::Ok)
            return window.keepFrom(pos);
        m_started = true;
    }

    // In slices, so that no input is too large for the demultiplexer.
    for (MediaBase::ByteReader in(window.from(pos)); !in.atEnd();)
        m_demux.inputData(false, in.bytes(std::min(kSliceSize, in.remaining())));
    return kOk;
}

Result CHikPsStream::parseFrameRecord(const ParserFrameInfo& outer, IFrameCallBack& sink)
{
    m_copies.clear();
    m_sink = &sink;
    const auto status = m_demux.inputData(true, outer.frameBytes());
    m_sink = nullptr;
    if (status == CMPEG2PSDemux::Status::BufferFull)
        return kBufferTooSmall;
    return status == CMPEG2PSDemux::Status::Ok ? kOk : kBadArgument;
}

Result CHikPsStream::parseFrameRecordWithContext(const Context& context, const ParserFrameInfo& outer,
                                                 const ContextSink& sink)
{
    FrameCallBackOf relay([&](ParserFrameInfo frame) {
        // Only the frame bytes are replaced; the payload still points to the demultiplexed copy.
        frame.setFrame(outer.frameBytes());
        sink(context, frame);
    });
    return parseFrameRecord(outer, relay);
}

void CHikPsStream::onDemuxFrame(const ParserFrameInfo& demuxed)
{
    ParserFrameInfo frame = demuxed;
    // The demultiplexer's bytes end with this call, so the record must point to a copy.
    frame.setFrameAndPayload(m_copies.store(demuxed.frameBytes()));
    // Replaces the number from the pack header by a running count; data frames keep their -1.
    if (frame.frameType == FrameType::Video)
        frame.sequence = m_counters.nextVideoSequence();
    else if (frame.frameType == FrameType::Audio)
        frame.sequence = m_counters.nextAudioSequence();
    m_sink->onFrame(frame);
}

} // namespace Zarvo::StreamParser
