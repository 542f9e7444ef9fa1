#include "playercomponent/decrypt/PicDecrypter.h"

#include "infra/Md5.h"
#include "mediabase/AesEcb.h"
#include "mediabase/ByteReader.h"
#include "mediabase/Checksums.h"
#include "mediabase/Zvav.h"
#include "playercomponent/decrypt/AesKey.h"
#include "playercomponent/log/Log.h"

namespace Zarvo::QMCommon {

using namespace MediaBase;

namespace {

constexpr const char* kTag = "CPicDecrypter";
constexpr const char* kCheckTag = "CPicDecrypter::checkOneFrame";

constexpr uint8_t kAesType = 0;
constexpr size_t kShortRecordSize = 4;
constexpr size_t kLongRecordSize = 8;
constexpr uint8_t kLongRecordTags[] = {0x82, 0x84, 0x88, 0x8A, 0x90, 0x91, 0x92, 0x93,
                                       0x95, 0x97, 0x99, 0x9A, 0x9B, 0x9C, 0xB0, 0xB3};

enum class Verification : uint8_t { WordSum = 0, ByteXor = 1, Crc32 = 2 };

struct Picture {
    ByteView frame;
    ZVAVFrame parts;
};

/// Offsets and lengths in the body.
struct EncryptedRegion {
    size_t start = 0;
    size_t length = 0;

    size_t paddedLength() const { return AesEcb::wholeBlocks(length + AesEcb::kBlockSize - 1); }
};

/// A reader that stands behind the tag. Pictures go by these two sizes alone, unlike the frames of a stream.
std::optional<ByteReader> findRecord(const Picture& picture, ZVAVTag wanted)
{
    const ByteView records = picture.parts.extensions;
    for (size_t at = 0; at < records.size();) {
        const uint8_t tag = records[at];
        if (ZVAVTag{tag} == wanted)
            return ByteReader(picture.frame.subspan(kZVAVHeaderSize + at + 1));
        at += std::ranges::count(kLongRecordTags, tag) > 0 ? kLongRecordSize : kShortRecordSize;
    }
    return std::nullopt;
}

uint32_t checkValue(Verification method, ByteView body)
{
    switch (method) {
    case Verification::WordSum:
        return wordSum(body);
    case Verification::ByteXor:
        return xorBytes(body);
    case Verification::Crc32:
        return crc32(body);
    }
    return 0;
}

bool verify(const Picture& picture)
{
    std::optional<ByteReader> record = findRecord(picture, ZVAVTag::Verification);
    if (!record)
        return true;
    const uint32_t expected = record->le32();
    record->skip(2);
    const uint32_t actual = checkValue(Verification{record->u8()}, picture.parts.body);
    if (actual != expected)
        KIT_LOG(Error, kCheckTag, "verify failed,verifyRet[%u],verifyDst[%u]\n", actual, expected);
    return actual == expected;
}

bool checkEnvelope(ByteView frame)
{
    const int length = static_cast<int>(frame.size());
    if (frame.size() < kZVAVHeaderSize + kZVAVTrailerSize) {
        KIT_LOG(Error, kCheckTag, "failed,sBuf[%p],iLen[%d]\n", frame.data(), length);
        return false;
    }
    const std::optional<ZVAVFrameHeader> header = parseZVAVHeader(frame);
    if (!header)
        KIT_LOG(Error, kCheckTag, "failed,not ZVAV!\n");
    else if (!startsWith(frame.last(kZVAVTrailerSize), kZVAVTrailerMagic))
        KIT_LOG(Error, kCheckTag, "failed,not zvav!\n");
    else if (header->totalLength != frame.size())
        KIT_LOG(Error, kCheckTag, "length error,iLen[%d],frameLen[%d]\n", length, header->totalLength);
    else
        return true;
    return false;
}

std::optional<Picture> checkOneFrame(ByteView frame)
{
    ByteReader start(frame);
    const uint8_t first = start.u8();
    KIT_LOG(Debug, kCheckTag, "CPicDecrypter::checkOneFrame sBuf[0][%#x],sBuf[1][%#x],iLen[%zu]", first, start.u8(),
            frame.size());

    const std::optional<ZVAVFrame> parts = checkEnvelope(frame) ? parseZVAVFrame(frame) : std::nullopt;
    if (!parts || !verify({frame, *parts}))
        return std::nullopt;
    return Picture{frame, *parts};
}

std::optional<EncryptedRegion> getEncryptType(const Picture& picture)
{
    std::optional<ByteReader> record = findRecord(picture, ZVAVTag::EncryptedRegion);
    if (!record) {
        KIT_LOG(Error, kTag, "Not have 0x95 extendedframe, and not begin with ZVAV.\r\n");
        return std::nullopt;
    }
    if (const uint8_t type = record->u8(); type != kAesType) {
        KIT_LOG(Error, kTag, "Not AES encrypted, encryptType=%d.\r\n", type);
        return std::nullopt;
    }
    return EncryptedRegion{.start = record->le16(), .length = record->le32()};
}

/// The rounded-up last block may reach into the trailer, but not out of the frame.
bool fits(const EncryptedRegion& region, const Picture& picture)
{
    const size_t bodySize = picture.parts.body.size();
    return region.start + region.length <= bodySize &&
           region.start + region.paddedLength() <= bodySize + kZVAVTrailerSize;
}

bool checkEncryptKey(const Picture& picture, const std::string& aesKey)
{
    std::optional<ByteReader> record = findRecord(picture, ZVAVTag::KeyCheck);
    if (!record) {
        KIT_LOG(Debug, kTag, "doesn't find 0xB3");
        return true;
    }
    record->skip(1);
    const uint32_t low = record->le16();
    const std::string_view salt = record->text(2);
    const uint32_t high = record->le16();

    const bool matches = zvavKeyCheck(Utils::md5Hex(aesKey), asBytes(salt)) == (high << 16 | low);
    KIT_LOG(Debug, kTag, matches ? "check crc32 success\n" : "check crc32 failed\n");
    return matches;
}

DecryptResult decryptBody(const Picture& picture, const EncryptedRegion& region, const std::string& aesKey, char* out,
                          int& outLength)
{
    AesEcb cipher;
    Bytes blocks =
        copyOf(picture.frame.subspan(picture.parts.header.bodyOffset() + region.start, region.paddedLength()));
    if (!cipher.setKey(asBytes(aesKey)) || (!blocks.empty() && !cipher.decrypt(blocks, blocks))) {
        KIT_LOG(Error, kTag, "AES_set_decrypt_key failed\n");
        return DecryptResult::Error;
    }
    const ByteView body = picture.parts.body;
    const size_t room = body.size() + AesEcb::kBlockSize;
    if (outLength < 0 || static_cast<size_t>(outLength) < room) {
        KIT_LOG(Error, kTag, "buffer is not enough. %d %zu\r\n", outLength, room);
        return DecryptResult::BufferTooSmall;
    }
    Bytes plain = copyOf(body.first(region.start));
    append(plain, blocks);
    append(plain, body.subspan(region.start + region.length));
    std::ranges::copy(plain, out);
    outLength = static_cast<int>(plain.size());
    return DecryptResult::Ok;
}

DecryptResult refuse(DecryptResult result, const char* reason)
{
    KIT_LOG(Error, kTag, "%s", reason);
    return result;
}

} // namespace

DecryptResult CPicDecrypter::decryptData(const char* frame, int length, const char* key, char* out, int& outLength)
{
    if (!frame || !out)
        return refuse(DecryptResult::Error, " check buf failed\n");
    const std::optional<Picture> picture = checkOneFrame(asBytes(std::string_view(frame, std::max(length, 0))));
    if (!picture)
        return refuse(DecryptResult::BadFrame, "checkOneFrame failed\n");

    const std::optional<EncryptedRegion> region = getEncryptType(*picture);
    if (!region)
        return refuse(DecryptResult::NotAes, "getEncryptType unsupported encryption\n");
    KIT_LOG(Debug, kTag, "iStep[%zu],iEncryptLen[%zu]\n", region->start, region->length);
    if (!fits(*region, *picture))
        return refuse(DecryptResult::BadFrame, "the encrypted region lies outside the frame\n");

    if (!key)
        return refuse(DecryptResult::WrongKey, "sEncryptKey is null\n");
    const std::string aesKey = deriveAesKey(key);
    if (!checkEncryptKey(*picture, aesKey))
        return refuse(DecryptResult::WrongKey, "checkEncryptKey");
    return decryptBody(*picture, *region, aesKey, out, outLength);
}

} // namespace Zarvo::QMCommon
