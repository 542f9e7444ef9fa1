#pragma once

namespace Zarvo::QMCommon {

enum class RecorderType : int { Raw = 0, Mp4 = 1 };

} // namespace Zarvo::QMCommon
