// The network library's log lines: the foundation's prefix, the function, the text and a line feed.
#pragma once

#include "infra/Print.h"
#include "platform/Socket.h"

#include <cerrno>

#define NET_ERROR(format, ...) INFRA_ERROR("%s : " format "\n", __func__ __VA_OPT__(, ) __VA_ARGS__)
#define NET_WARN(format, ...) INFRA_WARN("%s : " format "\n", __func__ __VA_OPT__(, ) __VA_ARGS__)
#define NET_STATIC_ERROR(format, ...) INFRA_STATIC_ERROR("%s : " format "\n", __func__ __VA_OPT__(, ) __VA_ARGS__)

/// Logs `format` with the text of errno for its "%s", leaves errno as it was, and yields -1.
#define NET_SYSTEM_FAILURE(format)                                                                                     \
    ::Zarvo::NetFramework::reportErrno(                                                                                \
        [&, function = __func__](const char* reason) { INFRA_ERROR("%s : " format "\n", function, reason); })

namespace Zarvo::NetFramework {

template <typename Log>
int reportErrno(Log log)
{
    const int error = errno;
    log(Platform::errorText(error).c_str());
    errno = error;
    return -1;
}

} // namespace Zarvo::NetFramework
