#pragma once

#include "mediabase/ByteWriter.h"

#include <optional>
#include <vector>

/// The packets and tables of a transport stream (ISO/IEC 13818-1, 2.4.3 and 2.4.4). Views point into the bytes that
/// were parsed. No state: any thread may call.
namespace Zarvo::MediaBase::Ts {

constexpr size_t kPacketSize = 188;
constexpr size_t kHeaderSize = 4;
constexpr uint8_t kSyncByte = 0x47;

constexpr uint16_t kUnitStart = 0x4000;
constexpr uint16_t kPidMask = 0x1FFF;
constexpr uint16_t kPatPid = 0;
constexpr uint8_t kHasAdaptationField = 0x20;
constexpr uint8_t kHasPayload = 0x10;
constexpr uint8_t kHasPcr = 0x10;

constexpr uint8_t kPatTableId = 0;
constexpr uint8_t kPmtTableId = 2;

/// In a section: table_id_extension, the version and the two section numbers.
constexpr size_t kSectionSyntaxSize = 5;
constexpr size_t kCrcSize = 4;

struct Packet {
    uint16_t pid = 0;
    bool unitStart = false;
    std::optional<uint64_t> pcr; ///< Its base, in 90 kHz ticks.
    ByteView payload;
};

/// Nothing unless `bytes` begin with a whole packet.
std::optional<Packet> parsePacket(ByteView bytes);

struct Section {
    uint8_t tableId = 0;
    ByteView content;   ///< Between the fixed fields and the CRC, which is not checked; cut to the packet.
    bool whole = false; ///< It does not go on in another packet.
};

/// The first section of a packet.
std::optional<Section> parseSection(const Packet& packet);

/// The PIDs that the content of a program association section lists.
std::vector<uint16_t> parsePat(ByteView content);

struct ElementaryStream {
    uint8_t streamType = 0;
    uint16_t pid = 0;
};

/// The whole entries in the content of a program map section. Nothing if it ends before them.
std::optional<std::vector<ElementaryStream>> parsePmt(ByteView content);

/// What a packet carries behind the shortest adaptation field with flags, and how much of that a PCR takes.
constexpr size_t kPayloadRoom = kPacketSize - kHeaderSize - 2;
constexpr size_t kPcrSize = 6;

/// Writes a packet up to its payload, with the stuffing that makes `payloadSize` bytes fill it.
void beginPacket(ByteWriter& out, uint16_t pidAndFlags, uint8_t continuity, size_t payloadSize,
                 std::optional<uint64_t> pcr = std::nullopt);

/// A table of one section, in its first version, from table_id to the CRC.
Bytes makeSection(uint8_t tableId, uint16_t id, ByteView content);

} // namespace Zarvo::MediaBase::Ts
