#pragma once

#include "streamsvr/media/transformat/Transformat.h"

namespace Zarvo::StreamSvr {

/// A `TransformatCreateProc` for the conversions that involve no RTP: `Zvav` to `ZvavInterleaved` and back, and `Zvav`
/// to `RawPayload`. Any thread may call it.
TransformatPtr createServerTransformat(SessionPacketType source, SessionPacketType destination);

} // namespace Zarvo::StreamSvr
