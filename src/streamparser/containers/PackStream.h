#pragma once

#include "streamparser/core/FrameHelper.h"
#include "streamparser/core/ParserFrameCopyList.h"
#include "streamparser/core/StreamParseBase.h"

namespace Zarvo::StreamParser {

/// Cuts a program stream into its packs, for the formats that are made of them. A pack ends where the next begins, so
/// the last one waits for flush. One thread at a time.
class CPackStream : public CStreamParseBase, protected CFrameHelper {
public:
    Result flush(CLogicData& window, IFrameCallBack& sink) override;

protected:
    struct PackScan {
        size_t minBytes = 0;   ///< No pack is read before so many bytes from its start are there.
        size_t headerSize = 0; ///< The search for the next pack begins behind it.
        ByteView opaqueIds;    ///< It steps over the packets with these stream ids.
    };

    static constexpr size_t kPackHeaderSize = 14;
    static constexpr size_t kMinPackBytes = 100;

    explicit CPackStream(const PackScan& scan) : m_scan(scan) {}

    virtual void parsePack(ByteView pack) = 0;

    /// Hands a record to the sink, as one of this format.
    void deliver(ParserFrameInfo& frame);

    ParserFrameCopyList& copies() { return m_copies; }

private:
    bool isFrameStart(uint32_t word) final;
    bool isNextFrameStart(uint32_t word) final { return isFrameStart(word); }
    bool parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame) final;
    void deliverFrame(ParserFrameInfo& pack) final { parsePack(pack.frameBytes()); }
    void onParseBegin() final { m_copies.clear(); }

    PackScan m_scan;
    CScanCursor m_endSearch;
    ParserFrameCopyList m_copies;
};

/// Walks the start codes of a pack that it does not own. One thread at a time.
class PackReader {
public:
    struct Packet {
        uint8_t streamId = 0;
        ByteView bytes; ///< From the start code to the end of the pack.
    };

    explicit PackReader(ByteView pack) : m_pack(pack) {}

    /// The next start code, which may lie inside the last one's packet unless that was skipped.
    std::optional<Packet> next();

    /// Goes on behind the packet that next gave, by the length that it states.
    void skipPacket();

private:
    ByteView m_pack;
    size_t m_packet = 0;
    size_t m_from = 0;
};

} // namespace Zarvo::StreamParser
