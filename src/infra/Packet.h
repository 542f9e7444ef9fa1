#pragma once

#include "mediabase/Bytes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace Zarvo::Memory {

/// A handle to one reference-counted block with a data area and a small extension area for a header.
///
/// Copies share the block, its bytes and its used size, and may be made and dropped on any threads. The bytes are
/// not guarded: only the creator writes, before handing the packet on. An empty packet answers 0, null or false.
class CPacket {
public:
    static constexpr size_t kMaxSize = 0xFFFFFFFC;
    static constexpr size_t kMaxExtSize = 255;

    CPacket() = default;
    /// The used size starts as `size`, the capacity as `size` rounded up to a multiple of 4. The data is not
    /// initialised; the extension is zeroed and aligned for any type. Empty when too large or out of memory.
    explicit CPacket(size_t size, size_t extSize = 0);
    CPacket(const CPacket& other) noexcept;
    CPacket(CPacket&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    CPacket& operator=(const CPacket& other) noexcept;
    CPacket& operator=(CPacket&& other) noexcept;
    virtual ~CPacket();

    bool valid() const { return m_block != nullptr; }
    uint8_t* data() const { return m_block ? m_block->data : nullptr; }
    size_t usedSize() const { return m_block ? m_block->usedSize : 0; }
    size_t capacity() const { return m_block ? m_block->capacity : 0; }
    /// The used bytes.
    ByteView view() const { return {data(), usedSize()}; }

    /// Fails, changing nothing, beyond the capacity.
    bool setUsedSize(size_t size);
    /// Copies as much as fits behind the used bytes and answers how much that was.
    size_t append(ByteView bytes);

    /// Null without an extension.
    uint8_t* extData() const { return m_block ? m_block->extData : nullptr; }
    size_t extSize() const { return m_block ? m_block->extSize : 0; }

private:
    /// Heads the allocation; the extension and the data follow it.
    struct Block {
        std::atomic<int> references;
        uint32_t usedSize;
        uint32_t capacity;
        uint8_t extSize;
        uint8_t* extData;
        uint8_t* data;
    };

    Block* m_block = nullptr;
};

} // namespace Zarvo::Memory
