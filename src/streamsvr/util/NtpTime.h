// NTP's clock, which RTCP's sender reports, MIKEY's timestamps and the replay header extension carry.
#pragma once

#include <cstdint>

namespace Zarvo::StreamSvr {

/// The seconds from 1900, where NTP's clock begins, to 1970, where the wall clock begins. Unsigned and 32 bits wide, as
/// NTP's seconds are, so that it takes the type of whatever it is added to.
constexpr uint32_t kNtpSecondsBefore1970 = 2208988800;

} // namespace Zarvo::StreamSvr
