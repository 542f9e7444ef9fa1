#pragma once

namespace Zarvo::MediaBase {

/// How a picture is predicted.
enum class PictureKind { Unknown = -1, I = 0, P = 1, B = 2 };

/// Which lines a coded picture covers. The values are bits: both fields together make a frame.
enum class PictureStructure { TopField = 1, BottomField = 2, Frame = 3 };

} // namespace Zarvo::MediaBase
