#pragma once

#include "mediabase/Loas.h"
#include "mediabase/Ts.h"
#include "streamparser/containers/AssemblyBuffer.h"
#include "streamparser/containers/MpegSystems.h"
#include "streamparser/containers/SystemClock.h"
#include "streamparser/core/FrameHelper.h"
#include "streamparser/core/ParserFrameCopyList.h"
#include "streamparser/core/PresentationRate.h"
#include "streamparser/core/StreamParseBase.h"

#include <array>
#include <deque>

namespace Zarvo::StreamParser {

/// Demultiplexes a transport stream of 188-byte packets with one video and one audio stream. Each PES packet is a
/// frame, delivered when the next one of its kind begins, or sound as soon as it holds the length that it states.
/// Packets that come before the first program map are kept, up to the latest `kEarlyBytes`, and read in their place
/// once it names their streams. One thread at a time.
class CTSStream final : public CStreamParseBase, private CFrameHelper {
public:
    StreamType getStreamType() const override { return StreamType::Ts; }
    EncodeType declaredAudio() const override;

    /// So much of the stream ahead of its first program map is kept: muxers that write the tables with the first key
    /// picture put the sound that starts before it ahead of them.
    static constexpr size_t kEarlyBytes = size_t{4} << 20;

private:
    /// The PES packets of one medium, with their headers kept apart from their data.
    class Track {
    public:
        void append(ByteView payload);

        /// Ends the PES packet. False if there was none.
        bool endPacket();

        /// Whether the PES packet under way holds all the bytes that its header states. Never for one of no stated
        /// length.
        bool whole() const { return m_stated != 0 && m_received >= m_stated; }

        /// That of the first PES packet in `data`.
        std::optional<uint32_t> pts() const { return m_pts; }
        std::optional<uint64_t> dts() const { return m_dts; }

        AssemblyBuffer data;

    private:
        size_t missingHeaderBytes() const;

        Bytes m_header;
        size_t m_stated = 0;   ///< Of the packet's data after its header; 0 where the header states none.
        size_t m_received = 0; ///< Of that data.
        std::optional<uint32_t> m_pts;
        std::optional<uint64_t> m_dts;
    };

    bool isFrameStart(uint32_t word) override { return word >> 24 == MediaBase::Ts::kSyncByte; }
    bool isNextFrameStart(uint32_t word) override { return isFrameStart(word); }
    bool parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;
    void checkFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;
    void deliverFrame(ParserFrameInfo& frame) override;
    void onParseBegin() override { m_copies.clear(); }
    Result flush(CLogicData& window, IFrameCallBack& sink) override;

    void readPacket(ByteView bytes);
    void readTable(const MediaBase::Ts::Packet& packet);
    void keepEarly(ByteView packet);
    void readEarly();
    void readVideo(const MediaBase::Ts::Packet& packet, EncodeType codec);
    void readAudio(const MediaBase::Ts::Packet& packet);
    void deliverVideo();
    void deliverAudio();

    /// Moves the track's data and time into the record. False if it has no data.
    bool takeFrame(Track& track, ParserFrameInfo& frame);

    std::vector<uint16_t> m_programMapPids;
    std::vector<MediaBase::Ts::ElementaryStream> m_streams;
    bool m_mapRead = false;
    std::deque<std::array<uint8_t, MediaBase::Ts::kPacketSize>> m_early; ///< Packets ahead of the first map.

    Track m_video;
    Track m_audio;
    bool m_audioWhole = false; ///< The last packet of sound held all that it stated, and has left.
    std::unique_ptr<CESParser> m_videoCodec;
    EncodeType m_audioCodec = kUndescribedAudio;
    /// The sound's AAC comes in LOAS frames, which leave as ADTS frames.
    bool m_loas = false;
    MediaBase::CLoasToAdts m_loasToAdts;
    CPresentationRate m_videoRate;
    CSystemClock m_clock;
    ParserFrameCopyList m_copies;
};

} // namespace Zarvo::StreamParser
