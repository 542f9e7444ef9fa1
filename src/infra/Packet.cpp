/*
 * Places a packet's bookkeeping, extension and data in one allocation and counts the handles that
 * share it. Copying a handle adds a reference, and the destructor that drops the last one frees
 * the block. Both assignments swap with a temporary, whose destructor then releases the old block.
 */
#include "infra/Packet.h"

#include "infra/Print.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Zarvo::Memory {
namespace {

constexpr size_t kCapacityStep = 4;
constexpr size_t kAlignment = alignof(std::max_align_t);

constexpr size_t roundUp(size_t size, size_t step)
{
    return (size + step - 1) / step * step;
}

void* allocateBlock(size_t size)
{
    static std::atomic_flag announced;
    // The plain test spares later calls an atomic write; `test_and_set` lets one of several racing
    // threads print.
    if (!announced.test(std::memory_order_relaxed) && !announced.test_and_set())
        Infra::printInfo("CPacketManager: System Policy\n");
    return std::malloc(size);
}

} // namespace

CPacket::CPacket(size_t size, size_t extSize)
{
    // The data comes last, where a write past its end cannot damage the bookkeeping and a sanitizer sees it.
    const size_t extOffset = roundUp(sizeof(Block), kAlignment);
    // With a 32-byte `Block` and 16-byte alignment, size 10 and extension 5 put the extension at
    // 32 and the data at 48; the capacity is 12.
    const size_t dataOffset = extOffset + roundUp(extSize, kAlignment);
    const size_t capacity = roundUp(size, kCapacityStep);
    // `kMaxSize` is a multiple of 4, so the rounded capacity still fits in 32 bits.
    const bool fits = size <= kMaxSize && extSize <= kMaxExtSize;
    auto* memory = static_cast<uint8_t*>(fits ? allocateBlock(dataOffset + capacity) : nullptr);
    if (!memory) {
        Infra::printInfo("PacketInternal::create(): NO enough, need size(%zu) ext(%zu)\n", size, extSize);
        return;
    }
    std::memset(memory + extOffset, 0, extSize);
    m_block = new (memory) Block{.references = 1,
                                 .usedSize = static_cast<uint32_t>(size),
                                 .capacity = static_cast<uint32_t>(capacity),
                                 .extSize = static_cast<uint8_t>(extSize),
                                 .extData = extSize > 0 ? memory + extOffset : nullptr,
                                 .data = memory + dataOffset};
}

CPacket::CPacket(const CPacket& other) noexcept : m_block(other.m_block)
{
    // Relaxed order is enough, because `other` keeps the block alive meanwhile.
    if (m_block)
        m_block->references.fetch_add(1, std::memory_order_relaxed);
}

CPacket& CPacket::operator=(const CPacket& other) noexcept
{
    CPacket copy(other);
    std::swap(m_block, copy.m_block);
    return *this;
}

CPacket& CPacket::operator=(CPacket&& other) noexcept
{
    CPacket taken(std::move(other));
    std::swap(m_block, taken.m_block);
    return *this;
}

CPacket::~CPacket()
{
    // Acquire and release order make the other handles' use of the block happen before it is
    // freed.
    if (m_block && m_block->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        std::free(m_block);
}

bool CPacket::setUsedSize(size_t size)
{
    if (!m_block || size > m_block->capacity)
        return false;
    m_block->usedSize = static_cast<uint32_t>(size);
    return true;
}

size_t CPacket::append(ByteView bytes)
{
    // `usedSize` never exceeds the capacity, so the difference cannot wrap. With 10 of 12 bytes
    // used, 5 new bytes are cut to 2. An empty packet gives 0 and returns before `m_block` is
    // used.
    const size_t count = std::min(bytes.size(), capacity() - usedSize());
    if (count == 0)
        return 0;
    std::memmove(m_block->data + m_block->usedSize, bytes.data(), count);
    m_block->usedSize += static_cast<uint32_t>(count);
    return count;
}

} // namespace Zarvo::Memory
