#pragma once

#include "mediabase/Bytes.h"
#include "streamparser/Codes.h"

#include <cstdint>
#include <optional>
#include <span>

namespace Zarvo::StreamParser {

/// A word of the stream and the bytes behind it, for one run of a check. Offsets count from the word's first byte.
/// A read of bytes that have not arrived gives nothing, and the site notes that they were missed.
class MagicSite {
public:
    /// A length field that leads further than this is not followed.
    static constexpr size_t kMaxReach = size_t{1} << 20;

    MagicSite(ByteView bytes, uint64_t streamOffset) : m_bytes(bytes), m_streamOffset(streamOffset) {}

    uint64_t streamOffset() const { return m_streamOffset; }

    ByteView bytes(size_t offset, size_t length);
    std::optional<uint8_t> u8(size_t offset);
    std::optional<uint16_t> be16(size_t offset);
    std::optional<uint16_t> le16(size_t offset);
    std::optional<uint32_t> be32(size_t offset);
    std::optional<uint32_t> le32(size_t offset);
    bool startsWith(std::string_view text);

    /// With so many bytes from the word on, a check that failed may come out differently.
    std::optional<size_t> bytesWanted() const { return m_bytesWanted; }

private:
    ByteView m_bytes;
    uint64_t m_streamOffset;
    std::optional<size_t> m_bytesWanted;
};

/// A word that gives a format away.
struct MagicRule {
    static constexpr uint32_t kWholeWord = 0xFFFFFFFF;

    uint32_t word = 0;
    StreamType type = StreamType::Unknown;
    bool (*check)(MagicSite&) = nullptr; ///< Null where the word alone is a hit.
    int hitsNeeded = 1;
    uint32_t countedWith = 0; ///< Another rule's word, whose count of hits this one shares.
    uint32_t mask = kWholeWord;
    bool occursInBareVideo = false; ///< The word alone is no reason to suspect a container.

    uint32_t counter() const { return countedWith ? countedWith : word; }
};

/// In the order in which they are tried. Those of a program stream's map hold only behind a pack header.
std::span<const MagicRule> magicRules();

/// Whether `bytes` begin with a plausible ZVAV header. The magic is not looked at.
bool isZVAVHeader(ByteView bytes);

} // namespace Zarvo::StreamParser
