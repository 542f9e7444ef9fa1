#include "infra/Text.h"

#include "infra/Base64.h"
#include "infra/Md5.h"

#include <gtest/gtest.h>

namespace Zarvo {
namespace {

namespace Base64 = Utils::Base64;
using TextPair = std::pair<std::string_view, std::string_view>;

TEST(Md5, GivesTheDigestsOfRfc1321)
{
    const TextPair vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"}};
    Utils::CMd5 reused;
    for (const auto& [text, digest] : vectors) {
        EXPECT_EQ(Utils::md5Hex(text), digest);
        reused.update(text.substr(0, text.size() / 2));
        reused.update(text.substr(text.size() / 2));
        EXPECT_EQ(reused.hex(), digest);
        EXPECT_EQ(reused.hex(), digest);
    }
}

TEST(Base64, GivesTheTextsOfRfc4648)
{
    const TextPair vectors[] = {{"", ""},
                                {"f", "Zg=="},
                                {"fo", "Zm8="},
                                {"foo", "Zm9v"},
                                {"foob", "Zm9vYg=="},
                                {"fooba", "Zm9vYmE="},
                                {"foobar", "Zm9vYmFy"},
                                {"\x14\xfb\x9c\x03\xd9\x7e", "FPucA9l+"}};
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base64::encode(plain), encoded);
        EXPECT_EQ(Base64::decodeToString(encoded), plain);
        EXPECT_EQ(Base64::encodedLength(plain.size()), encoded.size() + 1);
    }
}

TEST(Base64, DecodesUpToTheFirstForeignCharacter)
{
    const TextPair cases[] = {{"Zm9v,Zm9v", "foo"}, {"Zg==Zg==", "f"}, {"Zm8", "fo"},
                              {"Zm9vY", "foo"},     {" Zm9v", ""},     {"////\xff", "\xff\xff\xff"}};
    for (const auto& [encoded, plain] : cases)
        EXPECT_EQ(Base64::decodeToString(encoded), plain) << encoded;
}

TEST(Text, GivesTwoHexDigitsForEachByte)
{
    const Bytes bytes = {0x00, 0x09, 0x0A, 0x5F, 0xF0, 0xFF};
    EXPECT_EQ(Infra::hexText(bytes), "00090a5ff0ff");
    EXPECT_EQ(Infra::hexText(bytes, Infra::LetterCase::Upper), "00090A5FF0FF");
    EXPECT_EQ(Infra::hexText({}), "");
}

TEST(Text, ReadsTheNumberThatATextBeginsWithAndNothingElse)
{
    const std::pair<std::string_view, std::optional<int>> cases[] = {
        {"12", 12},           {"12abc", 12},        {"-3", -3},
        {"007", 7},           {"", std::nullopt},   {"x1", std::nullopt},
        {" 5", std::nullopt}, {"+5", std::nullopt}, {"2147483648", std::nullopt}};
    for (const auto& [text, number] : cases)
        EXPECT_EQ(Infra::leadingNumber(text), number) << text;
    EXPECT_EQ(Infra::leadingNumber(std::string_view("123", 2)), 12);
}

TEST(Text, SafeSnprintfAnswersWhatFitted)
{
    char buffer[8];
    EXPECT_EQ(Infra::safeSnprintf(buffer, sizeof buffer, "%s", "abcdefghijklmnopqrst"), 7);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(Infra::safeSnprintf(nullptr, 0, "a"), 0);
}

TEST(Text, MasksCredentialsEvenWhenTheyAreNotEscaped)
{
    const std::array<std::string_view, 3> cases[] = {
        {"rtsp://host:554/a", "rtsp://host:554/a", "rtsp://host:554/a"},
        {"rtsp://me:pw@host/a?k=1", "rtsp://***@host/a?k=1", "rtsp://***@host/a?***"},
        {"rtsp://me:p@s/s@[::1]/a", "rtsp://***@[::1]/a", "rtsp://***@[::1]/a"},
        {"rtsp://me:p?w@host/a", "rtsp://***@host/a", "rtsp://***"},
        {"http://host/a?mail=x@y", "http://host/a?mail=x@y", "http://host/a?***"},
        {"me:pw@host/a?u=http://b", "***@host/a?u=http://b", "***@host/a?***"},
        {"", "", ""}};
    for (const auto& [url, masked, withoutQuery] : cases) {
        EXPECT_EQ(Infra::maskCredentials(url), masked);
        EXPECT_EQ(Infra::maskCredentialsAndQuery(url), withoutQuery);
    }
}

} // namespace
} // namespace Zarvo
