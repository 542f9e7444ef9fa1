/*
 * Converts ZVAV frames to and from their interleaved form, or cuts them down to the raw body.
 * createServerTransformat picks the class from the pair of packet forms; a frame then goes in
 * through inputFrame, waits in a single slot and leaves through outputFrame. The caller has to
 * fetch after kOutputReady and before the next input, or the older frame is lost. In the framing
 * class, type, sequence and time are corrected on the way out.
 */
#include "streamsvr/media/transformat/ServerTransformat.h"
#include "streamsvr/protocol/InterleaveHeader.h"

#include "mediabase/Zvav.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/packetisation/ZvavFrames.h"
#include "streamsvr/util/LogPrinter.h"

#include <array>
#include <utility>

namespace Zarvo::StreamSvr {
namespace {

using MediaBase::ZVAVFrameHeader;
using MediaBase::ZVAVFrameType;

constexpr size_t kPrefixSize = ZVInterleaveHeader::kSize;

// No value means that the frame keeps the type it already has. Assist frames are told apart by
// subtype: 5 gives 'X' and 6 gives kAssist, while a subtype outside the table, such as 1, gives no
// value.
std::optional<int> frameKindOf(const ZVAVFrameHeader& header)
{
    constexpr std::array<std::pair<uint8_t, int>, 3> kAssistKinds{
        {{0, FrameKind::kData}, {5, 'X'}, {6, FrameKind::kAssist}}};
    switch (header.type) {
    case ZVAVFrameType::Audio:
        return FrameKind::kAudio;
    case ZVAVFrameType::PFrame:
        return FrameKind::kPredicted;
    case ZVAVFrameType::IFrame:
        return FrameKind::kKey;
    case ZVAVFrameType::Jpeg:
        return FrameKind::kJpeg;
    case ZVAVFrameType::Assist:
        for (const auto& [subtype, kind] : kAssistKinds) {
            if (subtype == header.subtype)
                return kind;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

/// Gives at most one frame for each input.
class CHeldFrameTransformat : public ITransformat {
public:
    // The inherited version returns -1; these conversions take nothing from the SDP, so any
    // description is accepted.
    int setParameter(const StreamEventInfo& /*info*/) override { return 0; }

    int outputFrame(int /*index*/, CMediaFrame& out) override
    {
        if (!m_held.valid())
            return -1;
        // The exchange empties the slot, so a second call without new input returns -1 and ends
        // the caller's fetch loop.
        out = std::exchange(m_held, {});
        return 0;
    }

protected:
    int refuse() const
    {
        STREAM_LOG(Info, "frame is invalid\n");
        return -1;
    }

    CMediaFrame m_held;
};

/// Puts the 32-bit interleave framing before frames to send, or restores the times of frames that came with it.
class CZVTransformat final : public CHeldFrameTransformat {
public:
    CZVTransformat(SessionPacketType source, SessionPacketType destination)
        : m_sending(source == SessionPacketType::Zvav)
    {
        STREAM_LOG(Debug, "CZVTransformat create! src_type:%d >> dst_type:%d\n", static_cast<int>(source),
                   static_cast<int>(destination));
    }

    int inputFrame(int index, const CMediaFrame& frame) override
    {
        if (!frame.valid())
            return refuse();
        // The warning itself drops nothing: the old frame goes when this input is stored over it,
        // and stays if this one is refused.
        if (m_held.valid())
            STREAM_LOG(Warn, "frame has't been fetched yet, will be dropped\n");
        return m_sending ? addPrefix(index, frame) : takeReceived(frame);
    }

    int outputFrame(int index, CMediaFrame& out) override
    {
        // The index is tested first because it selects a clock below; a bad one returns before the
        // slot is emptied, so the frame can still be fetched.
        if (!isMediaIndex(index) || CHeldFrameTransformat::outputFrame(index, out) != 0)
            return -1;
        const auto header = MediaBase::parseZVAVHeader(out.bytes());
        if (!header)
            return 0;
        // Other sessions may be reading the frame header of a live frame, so it is written only where it is wrong.
        if (const auto kind = frameKindOf(*header); kind && *kind != out.frame_type())
            out.setFrameType(*kind);
        if (const auto sequence = static_cast<int>(header->sequence); sequence != out.getSequence())
            out.setSequence(sequence);
        if (!m_sending)
            m_clocks[index].stamp(*header, out);
        return 0;
    }

private:
    // The prefix is attached as extra data, and its length is the size of the frame alone. Tracks
    // take the even channels: a 1000-byte frame of track 1 gets channel 2 and length 1000.
    int addPrefix(int index, const CMediaFrame& frame)
    {
        Memory::CPacket prefix(kPrefixSize);
        if (!prefix.valid()) {
            STREAM_LOG(Error, "frame is invalid, Packet Memory is unsufficient\n");
            return -1;
        }
        MediaBase::ByteWriter out(MutableByteView(prefix.data(), kPrefixSize));
        ZVInterleaveHeader{.channel = static_cast<uint8_t>(2 * index), .length = static_cast<uint32_t>(frame.size())}
            .write(out);
        m_held = frame;
        m_held.setExtraData(std::move(prefix));
        return kOutputReady;
    }

    // Framing is tested before the parse, since a packet that holds only the framing is no ZVAV
    // frame and would be refused instead of giving 0.
    int takeReceived(const CMediaFrame& frame)
    {
        // The separator delivers the framing as a packet of its own.
        if (beginsWithInterleaveHeader(frame.bytes()))
            return 0;
        // A header that claims more than came with it makes no frame.
        if (!MediaBase::parseZVAVFrame(frame.bytes()))
            return refuse();
        m_held = frame.getStreamFrame().header() ? frame : CMediaFrame::copyOf(frame.bytes());
        return kOutputReady;
    }

    const bool m_sending;
    std::array<ZVAVClock, kMaxMediaCount> m_clocks{};
};

/// Leaves the body of each ZVAV frame.
class CZV2RawTransformat final : public CHeldFrameTransformat {
public:
    CZV2RawTransformat(SessionPacketType source, SessionPacketType destination)
    {
        STREAM_LOG(Warn, "CZVTransformat create! src_type:%d >> dst_type:%d\n", static_cast<int>(source),
                   static_cast<int>(destination));
    }

    int inputFrame(int /*index*/, const CMediaFrame& frame) override
    {
        const auto header = MediaBase::parseZVAVHeader(frame.bytes());
        // A frame shorter than its header and trailer together is refused first, as the
        // subtraction below could wrap and the subspan start beyond the data.
        if (!header || frame.size() < header->bodyOffset() + MediaBase::kZVAVTrailerSize)
            return refuse();
        const ByteView withoutTrailer = frame.bytes().first(frame.size() - MediaBase::kZVAVTrailerSize);
        m_held = CMediaFrame::copyOf(withoutTrailer.subspan(header->bodyOffset()));
        // copyOf gets the bytes alone, so level and type are carried over by hand.
        m_held.setLevel(frame.getLevel());
        m_held.setFrameType(frame.frame_type());
        return kOutputReady;
    }
};

} // namespace

TransformatPtr createServerTransformat(SessionPacketType source, SessionPacketType destination)
{
    using enum SessionPacketType;
    const std::pair pair(source, destination);
    // The order within a pair matters: Zvav to RawPayload is served, while RawPayload to Zvav
    // gives null.
    const bool framing = pair == std::pair(Zvav, ZvavInterleaved) || pair == std::pair(ZvavInterleaved, Zvav);
    if (!framing && pair != std::pair(Zvav, RawPayload)) {
        STREAM_LOG_STATIC(Error, "UNSUPPORTED!,src=%d, dst=%d\n", static_cast<int>(source),
                          static_cast<int>(destination));
        return nullptr;
    }
    STREAM_LOG_STATIC(Debug, "create transformat, src=%d, dst=%d\n", static_cast<int>(source),
                      static_cast<int>(destination));
    if (framing)
        return std::make_unique<CZVTransformat>(source, destination);
    return std::make_unique<CZV2RawTransformat>(source, destination);
}

} // namespace Zarvo::StreamSvr
