#include "playercomponent/decrypt/AesKey.h"

#include "infra/Base64.h"
#include "infra/Md5.h"

namespace Zarvo::QMCommon {

std::string deriveAesKey(std::string_view deviceKey)
{
    constexpr size_t kMaxDeviceKeyLength = 127;
    constexpr size_t kAesKeyLength = 16;
    const std::string digest = Utils::md5Hex("KR:" + Utils::md5Hex(deviceKey.substr(0, kMaxDeviceKeyLength)));
    return Utils::Base64::encode(digest).substr(0, kAesKeyLength);
}

} // namespace Zarvo::QMCommon
