// What the converter's three components share.
#pragma once

#include "infra/LastError.h"
#include "streamconvertor/ConvertContext.h"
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

/// "pictureseen" and "soundseen": 1 when the source held pictures or sound; "videocodec" and "soundcodec": the
/// StreamParser::EncodeType of the latest; "mpeg1": 1 when that video, filed as MPEG-2, is MPEG-1. Other keys read 0.
inline int64_t sourceOption(const ConvertContext::SourceMedia& source, std::string_view key)
{
    if (key == "pictureseen")
        return source.pictures;
    if (key == "soundseen")
        return source.sound;
    if (key == "videocodec")
        return static_cast<int64_t>(source.videoCodec);
    if (key == "soundcodec")
        return static_cast<int64_t>(source.soundCodec);
    if (key == "mpeg1")
        return source.mpeg1;
    return 0;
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
