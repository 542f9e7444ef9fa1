#include "mediabase/Ts.h"

#include "mediabase/ByteReader.h"

namespace Zarvo::MediaBase::Ts {

namespace {

constexpr uint16_t kLengthMask = 0x0FFF;

} // namespace

std::optional<Packet> parsePacket(ByteView bytes)
{
    ByteReader in = ByteReader(bytes).sub(kPacketSize);
    if (in.u8() != kSyncByte)
        return std::nullopt;

    Packet packet;
    const uint16_t flagsAndPid = in.be16();
    packet.pid = flagsAndPid & kPidMask;
    packet.unitStart = (flagsAndPid & kUnitStart) != 0;
    const uint8_t control = in.u8();
    if (control & kHasAdaptationField) {
        ByteReader field = in.sub(in.u8());
        const bool hasPcr = (field.u8() & kHasPcr) != 0;
        const uint64_t upperBits = field.be32();
        const uint64_t base = upperBits << 1 | field.u8() >> 7;
        if (hasPcr && field.ok())
            packet.pcr = base;
    }
    if (control & kHasPayload)
        packet.payload = in.rest();
    return packet;
}

std::optional<Section> parseSection(const Packet& packet)
{
    ByteReader in(packet.payload);
    if (packet.unitStart)
        in.skip(in.u8()); // pointer_field
    Section section{.tableId = in.u8()};
    const size_t length = in.be16() & kLengthMask;
    section.whole = length <= in.remaining();
    in.skip(kSectionSyntaxSize);
    if (!in.ok() || length < kSectionSyntaxSize + kCrcSize)
        return std::nullopt;
    section.content = in.bytes(std::min(length - kSectionSyntaxSize - kCrcSize, in.remaining()));
    return section;
}

std::vector<uint16_t> parsePat(ByteView content)
{
    std::vector<uint16_t> pids;
    for (ByteReader in(content); in.remaining() >= 2 * sizeof(uint16_t);) {
        in.skip(2); // program_number
        pids.push_back(in.be16() & kPidMask);
    }
    return pids;
}

std::optional<std::vector<ElementaryStream>> parsePmt(ByteView content)
{
    ByteReader in(content);
    in.skip(2);                       // PCR_PID
    in.skip(in.be16() & kLengthMask); // program_info
    if (!in.ok())
        return std::nullopt;

    std::vector<ElementaryStream> streams;
    while (!in.atEnd()) {
        const ElementaryStream stream{.streamType = in.u8(), .pid = uint16_t(in.be16() & kPidMask)};
        in.skip(in.be16() & kLengthMask); // ES_info
        if (in.ok())
            streams.push_back(stream);
    }
    return streams;
}

} // namespace Zarvo::MediaBase::Ts
