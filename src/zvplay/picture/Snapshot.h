#pragma once

#include "zvplay/Av.h"

namespace Zarvo::Play {

/// Any thread may call it.
bool writeJpeg(const AVFrame& picture, const char* path);

} // namespace Zarvo::Play
