#pragma once

#include <cstddef>
#include <cstdint>

/// The fields of a transport stream (ISO/IEC 13818-1, 2.4.3) that both the reader and the writer need.
namespace Zarvo::StreamSvr::Ts {

constexpr size_t kPacketSize = 188;
constexpr size_t kHeaderSize = 4;
constexpr uint8_t kSyncByte = 0x47;

constexpr uint16_t kUnitStart = 0x4000;
constexpr uint16_t kPidMask = 0x1FFF;
constexpr uint16_t kPatPid = 0;
constexpr uint8_t kHasAdaptationField = 0x20;
constexpr uint8_t kHasPayload = 0x10;
constexpr uint8_t kHasPcr = 0x10;

/// In a section: table_id_extension, the version and the two section numbers.
constexpr size_t kSectionSyntaxSize = 5;
constexpr size_t kCrcSize = 4;

} // namespace Zarvo::StreamSvr::Ts
