// Readers of the MPEG-4 Visual headers (ISO/IEC 14496-2, 6.2). They keep no state: any thread may call them.
#pragma once

#include "mediabase/Bytes.h"

#include <cstdint>
#include <optional>

namespace Zarvo::MediaBase {

/// The byte that follows 00 00 01.
namespace Mpeg4Code {
constexpr uint8_t kFirstVideoObject = 0x00;
constexpr uint8_t kFirstLayer = 0x20;
constexpr uint8_t kLastLayer = 0x2F;
constexpr uint8_t kSequence = 0xB0;
constexpr uint8_t kUserData = 0xB2;
constexpr uint8_t kGroupOfVop = 0xB3;
constexpr uint8_t kVisualObject = 0xB5;
constexpr uint8_t kVop = 0xB6;
} // namespace Mpeg4Code

/// A rectangular video object layer.
struct Mpeg4Vol {
    int width = 0;
    int height = 0;
    int timeIncrementResolution = 0;
    int frameRate = 0; ///< Rounded down; 0 unless the layer has a fixed VOP rate.
    /// How many pictures a decoder holds back: one where the layer says it may have B VOPs (low_delay 0).
    int reorderFrames = 0;
};

enum class Mpeg4VopType { I = 0, P = 1, B = 2, Sprite = 3 };

/// Walks the start codes of `data` up to the first rectangular layer. Nothing if a VOP or the end comes first, or if
/// the object is not video or has an arbitrary shape.
std::optional<Mpeg4Vol> findMpeg4Vol(ByteView data);

/// The coding type of the first VOP in `data`.
std::optional<Mpeg4VopType> findMpeg4VopType(ByteView data);

/// When a VOP is shown: whole seconds that its modulo_time_base adds, and its vop_time_increment.
struct Mpeg4VopTime {
    Mpeg4VopType type{};
    uint32_t seconds = 0;
    uint32_t increment = 0; ///< In units of the layer's vop_time_increment_resolution.
    /// The time code of a group of VOPs before it, in seconds: the next reference VOP counts its seconds from there.
    std::optional<uint32_t> groupSeconds;
};

/// Of the first VOP in `data`, whose layer has `timeIncrementResolution`.
std::optional<Mpeg4VopTime> findMpeg4VopTime(ByteView data, int timeIncrementResolution);

} // namespace Zarvo::MediaBase
