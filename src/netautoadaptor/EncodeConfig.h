#pragma once

#include "netautoadaptor/Records.h"

namespace Zarvo::NetAutoAdaptor {

/// The user's control of an encoder. `chn` and `stream` are those of the UserInfo, and results are 0 for success.
///
/// It is called from the group's thread and, under the policy's lock, from the threads that push frames, so it must
/// not call the policy.
class IEncodeConfig {
public:
    virtual ~IEncodeConfig() = default;

    /// The configuration in effect.
    virtual int getTmpConfig(int /*chn*/, int /*stream*/, EncodeConfig& /*out*/) { return -1; }
    virtual int setConfig(int /*chn*/, int /*stream*/, const EncodeConfig& /*config*/) { return -1; }
    /// The nominal configuration, which setConfig leaves alone.
    virtual int getConfig(int /*chn*/, int /*stream*/, EncodeConfig& /*out*/) { return -1; }
    virtual int getBitrateRange(int /*chn*/, int /*stream*/, int& /*min*/, int& /*max*/) { return -1; }
};

} // namespace Zarvo::NetAutoAdaptor
