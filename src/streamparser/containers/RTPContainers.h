#pragma once

#include "streamparser/containers/RTPMediaContainer.h"

#include <memory>

namespace Zarvo::StreamParser {

/// The container for a codec's payload format. That of an unknown codec delivers data frames. Any thread may call it.
std::unique_ptr<CRTPMediaContainer> createRtpContainer(EncodeType type);

} // namespace Zarvo::StreamParser
