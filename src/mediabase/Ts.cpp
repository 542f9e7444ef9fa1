/*
 * Takes transport stream packets and their tables apart, and writes packet headers and sections.
 * For reading, parsePacket yields the payload, parseSection strips it down to the table's content,
 * and parsePat or parsePmt reads that. For writing, makeSection builds a complete section, while
 * beginPacket writes what precedes a payload, which must then follow in exactly the size
 * announced.
 */
#include "mediabase/Ts.h"

#include "mediabase/ByteReader.h"
#include "mediabase/Checksums.h"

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
        // The base has 33 bits, the lowest of them at the top of the byte behind the word.
        const uint64_t base = upperBits << 1 | field.u8() >> 7;
        // The reads above run without a PCR too and may overrun a short field, so both the flag
        // and the reader decide.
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
    // The length counts from here, so it is compared before the syntax fields are skipped.
    section.whole = length <= in.remaining();
    in.skip(kSectionSyntaxSize);
    // A smaller length would wrap around in the subtraction below.
    if (!in.ok() || length < kSectionSyntaxSize + kCrcSize)
        return std::nullopt;
    // A length of 13 leaves 13 - 5 - 4 = 4 bytes of content; a section that is not whole gives
    // what is there.
    section.content = in.bytes(std::min(length - kSectionSyntaxSize - kCrcSize, in.remaining()));
    return section;
}

std::vector<uint16_t> parsePat(ByteView content)
{
    std::vector<uint16_t> pids;
    for (ByteReader in(content); in.remaining() >= 2 * sizeof(uint16_t);) {
        in.skip(2); // program_number
        // Program 0's entry, which names the network PID, is kept like the others.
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
        // Braces evaluate their initializers from left to right, so the type is read before the
        // PID.
        const ElementaryStream stream{.streamType = in.u8(), .pid = uint16_t(in.be16() & kPidMask)};
        in.skip(in.be16() & kLengthMask); // ES_info
        // An entry that overruns the content is dropped, while those before it stay.
        if (in.ok())
            streams.push_back(stream);
    }
    return streams;
}

void beginPacket(ByteWriter& out, uint16_t pidAndFlags, uint8_t continuity, size_t payloadSize,
                 std::optional<uint64_t> pcr)
{
    constexpr uint16_t kPcrReservedBits = 0x7E00;

    out.u8(kSyncByte);
    out.be16(pidAndFlags);
    out.u8(kHasAdaptationField | kHasPayload | (continuity & 0x0F));
    // The field's length counts the flags byte, hence the 1. payloadSize must leave room for the
    // PCR where there is one, or the size of the stuffing below wraps around.
    out.u8(static_cast<uint8_t>(kPayloadRoom - payloadSize + 1));
    out.u8(pcr ? kHasPcr : 0);
    if (pcr) {
        out.be32(static_cast<uint32_t>(*pcr >> 1));
        out.be16(static_cast<uint16_t>(*pcr << 15 | kPcrReservedBits));
    }
    out.fill(kPayloadRoom - payloadSize - (pcr ? kPcrSize : 0), 0xFF);
}

Bytes makeSection(uint8_t tableId, uint16_t id, ByteView content)
{
    constexpr uint16_t kLongForm = 0xB000;
    constexpr uint8_t kCurrentVersionZero = 0xC1;

    Bytes section;
    ByteWriter fields(section);
    fields.u8(tableId);
    fields.be16(static_cast<uint16_t>(kLongForm | (kSectionSyntaxSize + content.size() + kCrcSize)));
    fields.be16(id);
    fields.u8(kCurrentVersionZero);
    fields.be16(0); // section_number, last_section_number
    fields.bytes(content);
    // The CRC covers everything from the table id on, so it has to be written last.
    fields.be32(mpegCrc32(section));
    return section;
}

} // namespace Zarvo::MediaBase::Ts
