// Fragmentation units, by which RTP carries a NAL unit that is too long for one packet (RFC 6184, 5.8; RFC 7798,
// 4.4.3). No state: any thread may call.
#pragma once

#include "mediabase/H264Headers.h"
#include "mediabase/NalUnits.h"

#include <cstddef>
#include <cstdint>

namespace Zarvo::MediaBase {

/// The bits of an FU header beside the unit's type.
constexpr uint8_t kFuStart = 0x80;
constexpr uint8_t kFuEnd = 0x40;

/// The FU header's bits for the piece that begins `offset` bytes into the unit's payload.
constexpr uint8_t fuFlags(size_t offset, bool isLast)
{
    return (offset == 0 ? kFuStart : 0) | (isLast ? kFuEnd : 0);
}

/// The forbidden bit and nal_ref_idc of an H.264 unit's header byte. Its fragments carry them in their indicator, so
/// that a receiver can tell a unit that matters from one that may be dropped without putting the unit together.
constexpr uint8_t kH264ForbiddenAndNri = 0xE0;

/// The FU indicator of each fragment of the H.264 unit whose header byte is `nalHeader`.
constexpr uint8_t h264FuIndicator(uint8_t nalHeader)
{
    return static_cast<uint8_t>((nalHeader & kH264ForbiddenAndNri) | H264Nal::kFuA);
}

/// The header byte of the H.264 unit that a fragment stands for.
constexpr uint8_t h264FragmentedUnitHeader(uint8_t fuIndicator, uint8_t fuHeader)
{
    return static_cast<uint8_t>((fuIndicator & kH264ForbiddenAndNri) | h264NalType(fuHeader));
}

} // namespace Zarvo::MediaBase
