#pragma once

#include "mediabase/Bytes.h"

namespace Zarvo::QMCommon {

/// Takes a stream's data and notices, on the stream's threads and with no lock held.
class CObtainerListener {
public:
    virtual ~CObtainerListener() = default;
    virtual void onData(ByteView data) = 0;
    /// A state code of the RTSP client, or a notice of the HLS client.
    virtual void onMessage(int code) = 0;
};

} // namespace Zarvo::QMCommon
