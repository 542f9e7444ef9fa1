#pragma once

#include "mediabase/ByteWriter.h"
#include "streampackage/CallerBlock.h"
#include "streampackage/Package.h"

#include <array>
#include <optional>

namespace Zarvo::StreamPackage {

/// RTP packets framed for a byte stream: the caller's prefix, a 16-bit length, the packet. H.264 goes as RFC 6184 says;
/// MPEG-4, JPEG, sound and data are simply cut. All share one SSRC and one sequence, but sound has its own clock.
/// One thread at a time.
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
        std::optional<std::array<uint8_t, 2>> fragmentHeader;

        size_t size() const { return data.size() + (fragmentHeader ? fragmentHeader->size() : 0); }
    };

    /// Follows the frames' millisecond times, which wrap at 16 bits.
    struct Clock {
        std::optional<uint32_t> previousTime;
        uint32_t timestamp = 0;
        uint64_t remainder = 0;
    };

    size_t prepare(const PackageFrameInfo& frame);
    bool advanceClock(const PackageFrameInfo& frame);
    bool cutFrame(const PackageFrameInfo& frame);
    void cutPlainly(ByteView data, size_t room);
    bool cutNalUnit(ByteView unit, size_t room);

    void emit(const PackageFrameInfo& frame, MutableByteView room);
    void writeHeader(MediaBase::ByteWriter& out, const PackageFrameInfo& frame, bool marker);
    uint8_t payloadTypeOf(const PackageFrameInfo& frame) const;
    Clock& clockOf(const PackageFrameInfo& frame);
    size_t headerSize() const;
    size_t framingSize() const { return m_prefix.size() + sizeof(uint16_t); }
    int32_t maxPacketLength() const;

    PackageRtpParam m_param; ///< For its numbers; the bytes are in the two copies.
    Bytes m_prefix;
    Bytes m_extension;
    uint16_t m_lastSequenceNumber = 0;
    Clock m_videoClock;
    Clock m_audioClock;
    std::vector<Payload> m_payloads; ///< Of the current frame.
    CCallerBlock m_buffer;
};

} // namespace Zarvo::StreamPackage
