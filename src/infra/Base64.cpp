#include "infra/Base64.h"

#include <algorithm>
#include <openssl/evp.h>

namespace Zarvo::Utils::Base64 {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::string_view leadingDigits(std::string_view text)
{
    return text.substr(0, text.find_first_not_of(kAlphabet));
}

size_t encodedLength(size_t byteCount)
{
    return (byteCount + 2) / 3 * 4 + 1;
}

size_t decodedLength(std::string_view text)
{
    return (leadingDigits(text).size() + 3) / 4 * 3 + 1;
}

size_t encode(char* out, ByteView bytes)
{
    // OpenSSL counts in int; whole groups of three join without padding.
    constexpr size_t kMaxPiece = size_t{3} << 20;
    size_t length = 0;
    while (!bytes.empty()) {
        const size_t piece = std::min(bytes.size(), kMaxPiece);
        length += static_cast<size_t>(
            EVP_EncodeBlock(reinterpret_cast<uint8_t*>(out + length), bytes.data(), static_cast<int>(piece)));
        bytes = bytes.subspan(piece);
    }
    out[length] = '\0';
    return length + 1;
}

size_t decode(uint8_t* out, std::string_view text)
{
    size_t length = 0;
    uint32_t bits = 0;
    int bitCount = 0;
    for (const char digit : leadingDigits(text)) {
        bits = (bits << 6) | static_cast<uint32_t>(kAlphabet.find(digit));
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out[length++] = static_cast<uint8_t>(bits >> bitCount);
        }
    }
    out[length] = 0;
    return length;
}

std::string encode(ByteView bytes)
{
    std::string text(encodedLength(bytes.size()), '\0');
    text.resize(encode(text.data(), bytes) - 1);
    return text;
}

std::string encode(std::string_view text)
{
    return encode(asBytes(text));
}

Bytes decode(std::string_view text)
{
    Bytes bytes(decodedLength(text));
    bytes.resize(decode(bytes.data(), text));
    return bytes;
}

std::string decodeToString(std::string_view text)
{
    return std::string(asText(decode(text)));
}

} // namespace Zarvo::Utils::Base64
