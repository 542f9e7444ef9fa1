#pragma once

#include "streamsvr/protocol/StreamSeparator.h"

namespace Zarvo::StreamSvr {

/// Separates RTSP messages of up to 4 KiB and packets framed by ZVInterleaveHeader. A packet is the payload without
/// its header, and most of a large one is received in place. Any other byte is a stream error. One thread at a time.
class CZVSeparator final : public IStreamSeparator {
public:
    CZVSeparator();

    int input(size_t length) override;
    MutableByteView getBuffer() override;

private:
    Step step();
};

} // namespace Zarvo::StreamSvr
