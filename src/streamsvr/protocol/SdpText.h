#pragma once

#include "streamsvr/protocol/SdpSession.h"

#include <string_view>

namespace Zarvo::StreamSvr {

/// Lines end with CR LF or LF. Malformed and unknown lines are dropped, and the rest is read.
SdpSession readSdp(std::string_view text);

/// Every line ends with CR LF. A session without c= or t= lines gets default ones.
std::string writeSdp(const SdpSession& session);

} // namespace Zarvo::StreamSvr
