#pragma once

#include "streamparser/containers/AssemblyBuffer.h"
#include "streamparser/core/LogicData.h"
#include "streamparser/vendors/HikHeaders.h"
#include "streamparser/vendors/HikStreamMap.h"

namespace Zarvo::StreamParser {

/// Receives the frames of a CMPEG2PSDemux, whose bytes are valid during the call. It is called on the thread that
/// feeds the demultiplexer.
class IDemuxOwner {
public:
    virtual ~IDemuxOwner() = default;
    virtual void onDemuxFrame(const ParserFrameInfo& frame) = 0;
};

/// Demultiplexes the Hik program stream, whose structure tells the kind of a frame: an I frame follows a map, a P frame
/// follows a pack header, and a B frame is a packet without priority. One thread at a time.
class CMPEG2PSDemux {
public:
    enum class Status : uint32_t { Ok = 0, BadArgument = 0x80000003, BufferFull = 0x80000005 };

    static constexpr size_t kMaxInputSize = size_t{10} << 20;

    void setOwner(IDemuxOwner& owner) { m_owner = &owner; }

    /// Takes the audio format from an "IMKH" file header, in place of that of the maps.
    Status setMediaInfo(ByteView header);

    /// With `flush`, all the payloads in `data` are one frame, which is given out at the end.
    Status inputData(bool flush, ByteView data);

private:
    enum class Kind { BFrame, PFrame, IFrame, Audio, Private };

    /// What the units up to some point say about the frame there.
    struct UnitState {
        Kind kind = Kind::BFrame;
        uint32_t pts = 0; ///< In 45 kHz ticks.
        uint32_t sequence = 0;
        HikStreamMap map; ///< Its date is moved on by every P frame.
    };

    size_t readUnits();

    /// False for a malformed unit.
    bool readUnit(uint8_t streamId, ByteView unit);
    bool readPackHeader(ByteView unit);
    bool readMap(ByteView unit);
    bool readPacket(uint8_t streamId, ByteView unit);

    void completeFrame();
    void outputFrame(const UnitState& state);
    bool describeVideoFrame(const UnitState& state, ParserFrameInfo& frame);
    void describeAudioFrame(const HikStreamMap& map, ParserFrameInfo& frame) const;

    IDemuxOwner* m_owner = nullptr;
    std::optional<HikAudioFormat> m_audioFormat;

    CLogicData m_input;
    bool m_flushing = false;
    bool m_seekingPack = false;
    bool m_mapSeen = false;
    UnitState m_state;

    AssemblyBuffer m_frame;
    std::optional<UnitState> m_pending; ///< Of a frame that is complete, unless the next packet continues it.
    uint32_t m_datedPts = 0;
    uint32_t m_nextBFrame = 0; ///< Its number behind the last P frame; 0 when none is due.
};

} // namespace Zarvo::StreamParser
