#pragma once

#include <string>
#include <string_view>

namespace Zarvo::QMCommon {

/// The 16 characters that are the AES-128 key of a device's pictures and cloud recordings.
std::string deriveAesKey(std::string_view deviceKey);

} // namespace Zarvo::QMCommon
