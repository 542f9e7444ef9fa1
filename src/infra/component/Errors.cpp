/*
 * Pairs the component model's error codes with their texts and hands them to Infra the first time
 * registerErrorTexts is called.
 */
#include "infra/component/Errors.h"

#include <mutex>
#include <utility>

namespace Zarvo::Component {
namespace {

// The texts are string literals, which last as long as the process, so the pointers passed on stay
// good.
constexpr std::pair<ErrorCode, const char*> kErrorTexts[] = {
    {kErrorInterfaceNotFound, "Component error: interface not found!"},
    {kErrorClassNotFound, "Component error: class not found!"},
    {kErrorClientNotFound, "Component error: client not found!"},
    {kErrorClientNotExist, "Component error: client not exist!"},
    {kErrorNotLoggedIn, "Component error: not login yet!"},
    {kErrorLoggingIn, "Component error: tring login!"},
    {kErrorUserNotValid, "Component error: user's name not valid!"},
    {kErrorPasswordNotValid, "Component error: password not valid!"},
    {kErrorPeerBlocked, "Component error: peer has been blocked!"},
    {kErrorPeerInBlacklist, "Component error: peer in blacklist!"},
    {kErrorUserInUse, "Component error: user's name has been used!"},
    {kErrorTooManyConnections, "Component error: too many connections!"},
    {kErrorNoAuthority, "Component error: no authority!"},
    {kErrorCreateObjectFailed, "Component error: creating object failed!"},
    {kErrorGetInstanceFailed, "Component error: getting instance failed!"},
    {kErrorLoginChallenge, "Component error: login challenge!"},
};

} // namespace

void registerErrorTexts()
{
    static std::once_flag once;
    // Callers that arrive together wait here until the first has entered all the texts; later
    // calls do nothing.
    std::call_once(once, [] {
        for (const auto& [code, text] : kErrorTexts)
            Infra::registerErrorText(code, text);
    });
}

} // namespace Zarvo::Component
