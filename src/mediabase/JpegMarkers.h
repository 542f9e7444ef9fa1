// The markers of a JPEG picture (ITU-T T.81, table B.1) that more than one module looks for.
#pragma once

#include <cstdint>

namespace Zarvo::MediaBase::JpegMarker {

/// Every marker is this byte and then its code.
constexpr uint8_t kPrefix = 0xFF;
constexpr uint8_t kSof0 = 0xC0; ///< The frame header of a baseline picture.
constexpr uint8_t kDht = 0xC4;
constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kDqt = 0xDB;
constexpr uint8_t kDri = 0xDD;

} // namespace Zarvo::MediaBase::JpegMarker
