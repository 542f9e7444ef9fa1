// The codes that the component model leaves as the thread's last error.
#pragma once

#include "infra/LastError.h"

namespace Zarvo::Component {

enum ErrorCode : int {
    kErrorInterfaceNotFound = 0x10030000,
    kErrorClassNotFound = 0x10030001,
    kErrorClientNotFound = 0x10030002,
    kErrorClientNotExist = 0x10030003,
    kErrorNotLoggedIn = 0x10030004,
    kErrorLoggingIn = 0x10030005,
    kErrorUserNotValid = 0x10030006,
    kErrorPasswordNotValid = 0x10030007,
    kErrorPeerBlocked = 0x10030008,
    kErrorPeerInBlacklist = 0x10030009,
    kErrorUserInUse = 0x1003000A,
    kErrorTooManyConnections = 0x1003000B,
    kErrorNoAuthority = 0x1003000C,
    kErrorCreateObjectFailed = 0x1003000D,
    kErrorGetInstanceFailed = 0x1003000E,
    kErrorLoginChallenge = 0x1003000F,
    kErrorNotImplemented = 0x10030010,
};

/// The body of an operation that a component lacks: `return notImplemented();`
inline bool notImplemented()
{
    Infra::setLastErrorCode(kErrorNotImplemented);
    return false;
}

/// Gives the codes their texts, once per process. Registering a factory does this.
void registerErrorTexts();

} // namespace Zarvo::Component
