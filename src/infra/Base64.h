// Base64 with the standard alphabet and padding (RFC 4648), without line breaks. Decoding stops at the first
// character outside the alphabet, so it can be pointed into the middle of a header. Any thread may call these.
#pragma once

#include "mediabase/Bytes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Zarvo::Utils::Base64 {

std::string encode(ByteView bytes);
std::string encode(std::string_view text);
Bytes decode(std::string_view text);
std::string decodeToString(std::string_view text);
/// As much of the text as decoding takes.
std::string_view leadingDigits(std::string_view text);

/// The room that the forms below need in `out`, terminator included.
size_t encodedLength(size_t byteCount);
size_t decodedLength(std::string_view text);

/// Writes a terminated text and answers its length with the terminator.
size_t encode(char* out, ByteView bytes);
/// Writes the bytes and a terminator, and answers the count of bytes.
size_t decode(uint8_t* out, std::string_view text);

} // namespace Zarvo::Utils::Base64
