/*
 * Names the byte containers and converts between bytes and text without copying. The views borrow
 * their memory, while copyOf() and append() put the bytes into a vector that owns them.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

/// The words for raw bytes that every module uses.
namespace Zarvo {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;
using MutableByteView = std::span<uint8_t>;

inline ByteView asBytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view asText(ByteView bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline Bytes copyOf(ByteView bytes)
{
    return {bytes.begin(), bytes.end()};
}

// `bytes` must not point into `to`, since the insertion may move the vector's storage.
inline void append(Bytes& to, ByteView bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

inline bool startsWith(ByteView bytes, std::string_view prefix)
{
    return asText(bytes).starts_with(prefix);
}

} // namespace Zarvo
