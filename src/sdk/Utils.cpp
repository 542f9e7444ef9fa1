/*
 * Gives the application three stand-alone helpers: decrypting a picture, setting up the log, and
 * turning a JPEG into a PNG in memory.
 */
#include "zavirezer/Utils.h"

#include "playercomponent/decrypt/PicDecrypter.h"
#include "sdk/Facade.h"
#include "sdk/ImageCodecs.h"

using namespace Zarvo;

int ZAVireZer_Utils::DecryptPic(const char* data, int dataLen, const char* key, char* outBuf, int& outLen)
{
    SDK_LOG("ZAVireZer_Utils::DecryptPic.");
    return static_cast<int>(QMCommon::CPicDecrypter::decryptData(data, dataLen, key, outBuf, outLen));
}

void ZAVireZer_Utils::SetLogInfo(OpenSDK_LogLevel logLevel, const char* logName, int maxSize,
                                 OpenSdk_LogFileMode fileMode)
{
    constexpr int kDefaultMaxSize = 10 << 20;
    // The level first: the first call starts the kit, whose lines it already governs.
    QMCommon::setLogThreshold(logLevel, "");
    // A maxSize of 0 selects the default, 10 << 20 = 10485760.
    QMCommon::addFileLog(logName ? logName : "ZAVireZer", maxSize != 0 ? maxSize : kDefaultMaxSize, fileMode);
}

bool ZAVireZer_Utils::Jpg2Png(unsigned char* jpgData, unsigned int jpgLen, unsigned char*& pngData, int& pngLen)
{
    SDK_LOG("ZAVireZer_Utils::Jpg2Png.");
    const std::optional<Sdk::Image> image = jpgData ? Sdk::decodeJpeg({jpgData, jpgLen}) : std::nullopt;
    if (!image) {
        SDK_LOG("ZAVireZer_Utils::Jpg2Png input picture invalid!!!");
        return false;
    }
    // pngData must be null on entry; otherwise the call fails instead of overwriting a pointer the
    // caller may still need. On success the caller owns the buffer, which comes from the C heap.
    // On failure pngData and pngLen keep their values.
    unsigned char* png = pngData ? nullptr : Sdk::encodePng(*image, pngLen);
    if (!png) {
        SDK_LOG("ZAVireZer_Utils::Jpg2Png cximage inner error!!!");
        return false;
    }
    pngData = png;
    return true;
}
