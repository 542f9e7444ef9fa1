#pragma once

#include "mediabase/ByteWriter.h"
#include "streampackage/CallerBlock.h"
#include "streampackage/Package.h"

#include <array>
#include <optional>

namespace Zarvo::StreamPackage {

/// RTP packets framed for a byte stream: the caller's prefix, a 16-bit length, the packet. H.264 goes as RFC 6184 says,
/// AAC as RFC 3640 says (AAC-hbr, one access unit to a packet); MPEG-4, JPEG, other sound and data are simply cut.
/// Sound is a stream of its own, with its own SSRC, sequence, payload type and clock at its sampling rate. Time stamps
/// follow the frames' presentation times, else their millisecond times, else the pictures' durations and the sound's
/// sample counts. One thread at a time.
class CRtpPacket : public CPackage {
public:
    CRtpPacket(ContainerType type, const PackageCallbacks& callbacks);

    /// False for a prefix of more than 127 bytes.
    static bool accepts(const PackageRtpParam& param);

    int WriteHeader(const PackageStartInfo* startInfo) override { return startInfo ? kOk : kFailed; }
    int WriteTail() override { return kOk; }

    /// Both refuse a frame when the packet length leaves no room for it.
    int InputFrame(const PackageFrameInfo& frame) override;
    int PackFrameToPacket(const PackageFrameInfo& frame, Memory::CPacket& packet) override;

    int SetExtensionData(ByteView data) override;
    ByteView GetExtensionData() const override { return m_extension; }
    void SetRtpParam(const PackageRtpParam& param) override;
    void GetRtpParam(PackageRtpParam& param) const override;

private:
    struct Payload {
        ByteView data;
        std::array<uint8_t, 4> header{}; ///< Of the payload format: an FU-A's two bytes, or AAC's AU headers.
        uint8_t headerSize = 0;
        uint32_t timeOffset = 0; ///< Ticks after the frame's time stamp: AAC's further access units start later.
        bool marker = false;     ///< Ends an access unit before the frame's last packet.

        ByteView headerBytes() const { return {header.data(), headerSize}; }
        size_t size() const { return data.size() + headerSize; }
    };

    /// The time stamps of one medium.
    struct Clock {
        bool started = false;
        uint32_t base = 0; ///< The initial time stamp when the first frame came.
        uint32_t timestamp = 0;
        std::optional<uint32_t> previousTime; ///< In milliseconds, which wrap at 16 bits.
        bool hasTimes = false;                ///< Some frame had a millisecond time.
        int64_t remainder = 0;                ///< Of the millisecond steps, in thousandths of a tick.
        uint64_t counted = 0;                 ///< Ticks of the frames so far, where nothing else times them.
        uint64_t countedRemainder = 0;        ///< In parts of a tick, by the sample rate.
    };

    size_t prepare(const PackageFrameInfo& frame);
    bool advanceClock(const PackageFrameInfo& frame);
    void followTimes(Clock& clock, const PackageFrameInfo& frame, uint32_t rate);
    void count(Clock& clock, const PackageFrameInfo& frame, uint32_t rate);
    uint32_t clockRateOf(const PackageFrameInfo& frame) const;
    bool cutFrame(const PackageFrameInfo& frame);
    void cutPlainly(ByteView data, size_t room);
    bool cutNalUnit(ByteView unit, size_t room);
    bool cutAacFrame(const PackageFrameInfo& frame, size_t room);
    void cutSound(const PackageFrameInfo& frame, size_t room);

    void emit(const PackageFrameInfo& frame, MutableByteView room);
    void writeHeader(MediaBase::ByteWriter& out, const PackageFrameInfo& frame, const Payload& payload);
    uint8_t payloadTypeOf(const PackageFrameInfo& frame) const;
    uint32_t ssrcOf(const PackageFrameInfo& frame) const;
    Clock& clockOf(const PackageFrameInfo& frame);
    size_t headerSize() const;
    size_t framingSize() const { return m_prefix.size() + sizeof(uint16_t); }
    int32_t maxPacketLength() const;

    PackageRtpParam m_param; ///< For its numbers; the bytes are in the two copies.
    Bytes m_prefix;
    Bytes m_extension;
    uint16_t m_lastSequenceNumber = 0; ///< Of the pictures and data, which the parameters tell.
    uint16_t m_lastAudioSequenceNumber = 0;
    Clock m_videoClock;
    Clock m_audioClock;
    std::optional<int64_t> m_firstPresentationTime; ///< Of either medium, so that the two keep their distance.
    std::vector<Payload> m_payloads;                ///< Of the current frame.
    CCallerBlock m_buffer;
};

} // namespace Zarvo::StreamPackage
