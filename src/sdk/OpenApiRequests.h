#pragma once

#include <string>
#include <string_view>

namespace Zarvo::Sdk {

inline constexpr std::string_view kRequestOk = "OK";

/// The questions that the kit asks the open API. Any thread may call them, and waits for the answer.
///
/// Each gives "OK", and only then writes its output; or "Param Error" for a null text, "-1000" without a proper answer,
/// or the service's business code.
class ZAVireZER_Inside {
public:
    static std::string isDeviceEncrypt(const char* token, const char* deviceId, bool& encrypted);
    static std::string getTransferStream(const char* token, const char* deviceId, const char* path, std::string& url);
    static std::string generateRecordUrlById(const char* token, std::string& url, long long recordId);
    /// `domain` becomes "host:port".
    static std::string queryCloudRecordDomain(const char* token, std::string& domain);
};

} // namespace Zarvo::Sdk
