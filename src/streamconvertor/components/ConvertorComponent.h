// What the converter's three components share.
#pragma once

#include "infra/LastError.h"
#include "streamconvertor/StreamConvertor.h"

namespace Zarvo::StreamConvertor {

inline constexpr std::string_view kAesKeyOption = "encryptkey_aes";

/// Leaves a failure as the thread's last error.
inline bool succeeded(ConvertResult result)
{
    if (result != kOk)
        Infra::setLastErrorCode(result);
    return result == kOk;
}

/// A view of bytes that the converter keeps, handed to the application without a copy.
class CStreamConvertorDataImpl : public IStreamConvertorData {
public:
    explicit CStreamConvertorDataImpl(ByteView bytes) : m_bytes(bytes) {}

    const uint8_t* data() const override { return m_bytes.data(); }
    size_t length() const override { return m_bytes.size(); }

private:
    ByteView m_bytes;
};

/// What every converter component answers alike: it ends itself, and it reports one version.
template <class Interface>
class TConvertorComponent : public Interface {
public:
    void destroy() override { delete this; }

    Component::ComponentVersion getVersion() const override
    {
        return {"Application", 1, 0, 0, "$Rev: 23572 $", "Apr 19 2016"};
    }
};

} // namespace Zarvo::StreamConvertor
