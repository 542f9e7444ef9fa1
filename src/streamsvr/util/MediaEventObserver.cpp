#include "streamsvr/util/MediaEventObserver.h"

#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {

EventParameter::EventParameter(int track, ByteView bytes) : type(track)
{
    if (!bytes.data() || bytes.size() > kMaxDescription)
        STREAM_LOG(Error, "invalid EventParameter, desc:%p, len:%zu \n", static_cast<const void*>(bytes.data()),
                   bytes.size());
    else
        description.assign(bytes.begin(), bytes.end());
}

EventParameter::EventParameter(int track, std::string_view text) : EventParameter(track, asBytes(text)) {}

} // namespace Zarvo::StreamSvr
