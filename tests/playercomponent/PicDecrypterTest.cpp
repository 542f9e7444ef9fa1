#include "playercomponent/decrypt/PicDecrypter.h"
#include "Fixtures.h"
#include "mediabase/Checksums.h"
#include "playercomponent/decrypt/AesKey.h"

namespace Zarvo::QMCommon {
namespace {

using namespace MediaBase;

Bytes openssl(const std::string& arguments, ByteView input)
{
    const TempDir dir;
    return copyOf(asBytes(outputOf("openssl " + arguments + " " + dir.write("in", input))));
}

Bytes regionRecord(uint16_t start, uint32_t length, uint8_t type = 0)
{
    Bytes record = {0x95, type};
    ByteWriter out(record);
    out.le16(start);
    out.le32(length);
    return record;
}

Bytes verificationRecord(uint8_t method, uint32_t value)
{
    Bytes record = {0x88};
    ByteWriter out(record);
    out.le32(value);
    out.be24(method);
    return record;
}

Bytes keyCheckRecord()
{
    std::string digest(asText(openssl("md5 -r", asBytes(aesKeyOf(kDeviceKey)))).substr(0, 32));
    std::ranges::transform(digest, digest.begin(), ::toupper);
    const uint32_t crc = crc32(asBytes(digest + "ZVAVab"));
    Bytes record = {0xB3, 0};
    ByteWriter out(record);
    out.le16(static_cast<uint16_t>(crc));
    out.text("ab");
    out.le16(static_cast<uint16_t>(crc >> 16));
    return record;
}

Bytes pictureOf(const std::vector<Bytes>& records, ByteView body)
{
    Bytes frame;
    ByteWriter out(frame);
    writeZVAVFrame(out, {.type = ZVAVFrameType::Jpeg}, joined(records), body);
    return frame;
}

std::pair<DecryptResult, Bytes> decrypt(ByteView frame, const char* key, int room)
{
    const Bytes exact = copyOf(frame); // So that a sanitizer sees a read beyond it.
    std::vector<char> out(room);
    const DecryptResult result =
        CPicDecrypter::decryptData(asText(exact).data(), static_cast<int>(exact.size()), key, out.data(), room);
    return {result, Bytes(out.begin(), out.begin() + room)};
}

TEST(PicDecrypter, DerivesTheKeyFromAtMost127Characters)
{
    EXPECT_EQ(deriveAesKey(kDeviceKey), aesKeyOf(kDeviceKey));
    EXPECT_EQ(deriveAesKey(std::string(200, 'k')), aesKeyOf(std::string(127, 'k')));
}

TEST(PicDecrypter, UndoesWhatOpensslEncrypted)
{
    const Bytes head = noise(10, 1), middle = noise(96, 2), tail = noise(21, 3);
    const Bytes body = joined({head, deviceAes("-e", middle), tail});
    // A record that is stepped over as four bytes here, although a stream's parser takes it for longer.
    const Bytes unknown = fromHex("8c 08 00 00");
    const uint32_t checks[] = {wordSum(body), xorBytes(body), crc32(body), 0};
    for (uint8_t method = 0; method < 4; ++method) {
        const Bytes frame = pictureOf(
            {unknown, verificationRecord(method, checks[method]), regionRecord(10, 96), keyCheckRecord()}, body);
        EXPECT_EQ(decrypt(frame, kDeviceKey.c_str(), 127 + 16),
                  std::pair(DecryptResult::Ok, joined({head, middle, tail})));
    }
}

TEST(PicDecrypter, RoundsTheRegionUpToWholeBlocks)
{
    const Bytes body = noise(200);
    const ByteView view(body);
    const Bytes expected =
        joined({copyOf(view.first(16)), deviceAes("-d", view.subspan(16, 112)), copyOf(view.subspan(116))});
    EXPECT_EQ(decrypt(pictureOf({regionRecord(16, 100)}, body), kDeviceKey.c_str(), 216).second, expected);
}

TEST(PicDecrypter, RefusesWithTheRightCodeAndLeavesTheLength)
{
    using enum DecryptResult;
    const Bytes body = noise(66);
    const Bytes good = pictureOf({regionRecord(0, 32), keyCheckRecord()}, body);
    const auto changed = [&](size_t at, uint8_t value) {
        Bytes frame = good;
        frame[at] = value;
        return frame;
    };
    const struct {
        const char* name;
        Bytes frame;
        DecryptResult expected;
        const char* key = kDeviceKey.c_str();
        int room = 82;
    } cases[] = {
        {"too short", Bytes(good.begin(), good.begin() + 31), BadFrame},
        {"magic", changed(0, 'X'), BadFrame},
        {"trailer", changed(good.size() - 8, 'X'), BadFrame},
        {"total length", changed(12, 1), BadFrame},
        {"extensions beyond the frame", changed(22, 255), BadFrame},
        {"verification", pictureOf({verificationRecord(2, 1), regionRecord(0, 32)}, body), BadFrame},
        {"prefix beyond the body", pictureOf({regionRecord(67, 0)}, body), BadFrame},
        {"region beyond the body", pictureOf({regionRecord(16, 0xFFFFFFF8)}, body), BadFrame},
        {"last block beyond the frame", pictureOf({regionRecord(0, 66)}, body), BadFrame},
        {"not encrypted", pictureOf({}, body), NotAes},
        {"another cipher", pictureOf({regionRecord(0, 32, 1)}, body), NotAes},
        {"wrong key", good, WrongKey, "other"},
        {"no key", good, WrongKey, nullptr},
        {"no room", good, BufferTooSmall, kDeviceKey.c_str(), 81},
        {"no buffer", good, Error, kDeviceKey.c_str(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decrypt(c.frame, c.key, c.room), std::pair(c.expected, Bytes(c.room))) << c.name;
}

} // namespace
} // namespace Zarvo::QMCommon
